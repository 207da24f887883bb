#pragma once

#ifndef VH_VERSION_STRING
#error "VH_VERSION_STRING comes from the build: the project's version in CMakeLists.txt"
#endif

#ifndef VH_VENDOR_NAME
#error "VH_VENDOR_NAME comes from the build: the vendor the plug-in declares, in CMakeLists.txt"
#endif

namespace vellicor
{
/** Rack slots, each with its own slot engine and humanized stream. */
inline constexpr int numSlots = 16;

/** Curve lanes of every slot engine; lane j of each engine draws shared curve j. */
inline constexpr int numLanes = 8;

/** The name the host lists, the settings folder and file are named after, and the one plug-in the rack
    and the scanner never take in: the plug-in must not host itself. */
inline constexpr const char* productName = "VellicorHost";

/** The version the plug-in declares, set once, in the build (the project's version). */
inline constexpr const char* versionString = VH_VERSION_STRING;

/** The vendor the plug-in declares (the VST3 factory's), set once, in the build. */
inline constexpr const char* vendorName = VH_VENDOR_NAME;
} // namespace vellicor
