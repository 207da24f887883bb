#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>

namespace rawhost
{
// VST3 interfaces are destroyed through release(), never through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** A host-owned stream of state bytes. A piece size above 0 makes each read hand over at most that many
    bytes, as some hosts' streams do; an unsized stream does not tell its size (no ISizeableStream). */
class MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit MemoryStream (const juce::MemoryBlock& initialData = {}, int pieceSizeToUse = 0, bool isSized = true);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queryIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

    juce::MemoryBlock data;

private:
    size_t position = 0;
    int pieceSize;
    bool sized;
};

#pragma GCC diagnostic pop
} // namespace rawhost
