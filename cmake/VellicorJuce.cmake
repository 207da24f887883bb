# JUCE is compiled once, into vh_juce, and shared by every target: the plug-in, the scanner, the test
# plug-ins, the tests and the benchmarks. Each JUCE target would otherwise compile its own copy of the
# modules, which is most of a cold build.

add_library(vh_juce STATIC)

# A Release build compiles with JUCE's recommended -O3. A Debug build (the sanitizer builds, see setup.sh)
# keeps JUCE's and our own assertions on: JUCE defines _DEBUG rather than NDEBUG for it, so jassert,
# the leak detectors and C's assert run, and JUCE_LOG_ASSERTIONS sends a failed jassert through the
# logger, where the test programs fail the test (TestMain.cpp). It compiles at -O1, without debug
# information but for the line tables of the project's own code in the sanitizer builds (vh_warnings):
# much quicker to build and run than JUCE's -O0 with full debug information.
add_library(vh_build_flags INTERFACE)
target_link_libraries(vh_build_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:juce::juce_recommended_config_flags>)
target_compile_options(vh_build_flags INTERFACE $<$<CONFIG:Debug>:-O1>)
target_compile_definitions(vh_build_flags INTERFACE $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)

# A build may link JUCE as another build of this tree compiled it (VH_PREBUILT_JUCE: that build's
# libvh_juce.a) instead of compiling it again. The fuzzers' clang build instruments only our own code,
# so it takes the AddressSanitizer build's JUCE (Debug, assertions on); the modules' sources are then
# left out of vh_juce.
set(VH_PREBUILT_JUCE "" CACHE FILEPATH "A libvh_juce.a to link instead of compiling JUCE's modules")
if(VH_PREBUILT_JUCE)
    target_link_libraries(vh_juce PUBLIC "${VH_PREBUILT_JUCE}")
    foreach(module juce_audio_basics juce_audio_processors juce_core juce_data_structures juce_events
            juce_graphics juce_gui_basics juce_gui_extra)
        get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
        set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
    endforeach()
endif()

target_link_libraries(vh_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_gui_extra
    PUBLIC
        vh_build_flags)

# Every translation unit that includes a JUCE header must see the same configuration as the modules.
target_compile_definitions(vh_juce PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Re-export what the module libraries give vh_juce privately (include paths and JUCE_MODULE_AVAILABLE_*),
# so consumers compile against the modules without compiling them again. The modules' system libraries
# reach consumers as link-only dependencies of the static library.
target_include_directories(vh_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:vh_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vh_juce INTERFACE
    $<TARGET_PROPERTY:vh_juce,COMPILE_DEFINITIONS>)

# Debian's JUCE uses the system's image and compression libraries instead of bundling them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VH_SYSTEM_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
target_link_libraries(vh_juce PUBLIC PkgConfig::VH_SYSTEM_IMAGE_LIBS)

# GCC 12 reports false positives all over JUCE's headers; our own files get the full set below.
target_compile_options(vh_juce PRIVATE -w)

# ThreadSanitizer sees synchronisation only in code it instruments: a build that hosts JUCE plug-in
# modules under it instruments JUCE as well (at the price of compiling it again), or every hand-off
# inside JUCE reads as a race.
option(VH_SANITIZE_JUCE "Instrument JUCE with the VH_SANITIZE sanitizers too" OFF)
if(VH_SANITIZE AND VH_SANITIZE_JUCE)
    # -O1, as for our own code in these builds: JUCE compiles a quarter faster than at -O3.
    target_compile_options(vh_juce PRIVATE -fsanitize=${VH_SANITIZE} -fno-omit-frame-pointer -O1)
endif()

# Flags for the project's own code only: full warnings, and the sanitizers of a VH_SANITIZE build (with
# line tables, -g1, which is all their reports need and compiles faster than full debug information).
add_library(vh_warnings INTERFACE)
target_compile_options(vh_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wreorder -Wsign-compare
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
if(VH_SANITIZE)
    target_compile_options(vh_warnings INTERFACE
        -fsanitize=${VH_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
endif()
if(VH_BUILD_FUZZERS)
    # The fuzzer's coverage feedback, for the project's own code only.
    target_compile_options(vh_warnings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Reading JUCE's headers is most of what compiling one of our files costs (about 8 s of a test file at
# -O0), so our library and the test programs compile their files in batches, each batch one translation
# unit: 8 files of the library's, optimised, or [batch size] files of a test program's. VH_UNITY_BUILD=OFF
# compiles every file alone, which shows a file that leans on another's includes.
option(VH_UNITY_BUILD "Compile the project's own files in batches" ON)
function(vh_unity_build target)
    if(VH_UNITY_BUILD)
        set(batch 8)
        if(ARGC GREATER 1)
            set(batch ${ARGV1})
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
        # GCC takes the files of a batch for headers and warns of every fixture in an anonymous namespace.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# juce_add_plugin links the modules into the plug-in's shared code; point it at vh_juce instead.
function(vh_link_plugin_to_shared_juce target)
    target_link_libraries(${target} PUBLIC vh_juce)
endfunction()

# Source/Common and Source/Engine compile against juce_core and juce_audio_basics alone, so the build
# refuses the layering mistakes a review might miss: the folder of JUCE modules they see holds only
# those two, so an include of any other module fails. They get JUCE's configuration exactly as vh_juce
# has it and link its symbols without its include paths.
set(VH_BASICS_MODULES_DIR "${PROJECT_BINARY_DIR}/layers/juce_basics")
file(MAKE_DIRECTORY "${VH_BASICS_MODULES_DIR}")
foreach(module juce_core juce_audio_basics)
    file(CREATE_LINK "${JUCE_MODULES_DIR}/${module}" "${VH_BASICS_MODULES_DIR}/${module}" SYMBOLIC)
endforeach()

add_library(vh_juce_basics INTERFACE)
target_include_directories(vh_juce_basics SYSTEM INTERFACE "${VH_BASICS_MODULES_DIR}")
target_compile_definitions(vh_juce_basics INTERFACE $<TARGET_PROPERTY:vh_juce,COMPILE_DEFINITIONS>)
target_link_libraries(vh_juce_basics INTERFACE vh_build_flags $<LINK_ONLY:vh_juce>)

# One layer of the project's own code: the library of Source/<folder>, whose files include each other
# and the layers below as "<Folder>/<File>.h". Its include root holds its own folder and those of the
# layers it links, nothing else of Source, so an include of a layer above it fails to compile.
function(vh_add_layer target folder)
    set(root "${PROJECT_BINARY_DIR}/layers/${target}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/Source/${folder}" "${root}/${folder}" SYMBOLIC)

    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/Source/${folder}/*.cpp")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC vh_juce_basics PRIVATE vh_warnings)
    vh_unity_build(${target})
endfunction()
