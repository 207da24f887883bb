# A few framework files are compiled from patched copies. patches/juce/<path>.patch is the patch of one
# file, <path> below the JUCE modules folder; at configure time it is applied to a copy of Debian's file
# in the build folder, beside an unchanged copy of its module's unity file. Each module target then
# compiles that copy instead of Debian's, so everything that links vh_juce or a plug-in wrapper gets
# the patched code while JUCE is still compiled once. Only .cpp files are patched: every translation
# unit sees the same headers.

find_program(VH_PATCH_PROGRAM patch REQUIRED)
set(VH_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# Writes the patched copy of one framework file. The copy is rewritten only when its text changes, so a
# reconfigure recompiles nothing; a patch that no longer applies exactly stops the configuration.
function(vh_patch_juce_file path)
    set(original "${JUCE_MODULES_DIR}/${path}")
    set(patch_file "${PROJECT_SOURCE_DIR}/patches/juce/${path}.patch")
    set(scratch "${CMAKE_BINARY_DIR}/CMakeFiles/juce-patched/${path}")
    get_filename_component(scratch_dir "${scratch}" DIRECTORY)
    get_filename_component(patched_dir "${VH_PATCHED_JUCE_DIR}/${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${scratch_dir}" "${patched_dir}")

    execute_process(
        COMMAND "${VH_PATCH_PROGRAM}" --batch --silent --fuzz=0 --no-backup-if-mismatch --reject-file=-
            "--output=${scratch}" "--input=${patch_file}" "${original}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
    endif()

    file(COPY_FILE "${scratch}" "${VH_PATCHED_JUCE_DIR}/${path}" ONLY_IF_DIFFERENT)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
endfunction()

# Makes `target` (a JUCE module or plug-in wrapper interface library) compile its unity file `unity`
# from a copy beside the patched `files`. The copy's quoted includes find the patched files first; the
# -iquote folders lead every other quoted include back to the original module. A quoted include looks
# there only when the includer's own folder lacks the file, so the module's other files are unaffected.
function(vh_compile_patched_juce target unity)
    configure_file("${JUCE_MODULES_DIR}/${unity}" "${VH_PATCHED_JUCE_DIR}/${unity}" COPYONLY)
    get_filename_component(unity_dir "${JUCE_MODULES_DIR}/${unity}" DIRECTORY)
    set(quote_dirs "${unity_dir}")

    foreach(path IN LISTS ARGN)
        vh_patch_juce_file("${path}")
        get_filename_component(dir "${JUCE_MODULES_DIR}/${path}" DIRECTORY)
        list(APPEND quote_dirs "${dir}")
    endforeach()

    list(REMOVE_DUPLICATES quote_dirs)
    list(TRANSFORM quote_dirs PREPEND "SHELL:-iquote ")
    target_compile_options(${target} INTERFACE ${quote_dirs})

    # The module's sources, as consumers compile them and as VH_PREBUILT_JUCE leaves them out.
    foreach(property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
        get_target_property(sources ${target} ${property})

        if(sources)
            list(FIND sources "${JUCE_MODULES_DIR}/${unity}" index)

            if(index LESS 0)
                message(FATAL_ERROR "${target} does not compile ${JUCE_MODULES_DIR}/${unity}")
            endif()

            list(REMOVE_AT sources ${index})
            list(INSERT sources ${index} "${VH_PATCHED_JUCE_DIR}/${unity}")
            set_target_properties(${target} PROPERTIES ${property} "${sources}")
        endif()
    endforeach()
endfunction()

# MessageManager::Lock: a thread that gained the lock returns only once the message thread has
# finished with the lock object.
vh_compile_patched_juce(juce_events juce_events/juce_events.cpp
    juce_events/messages/juce_MessageManager.cpp)

# The VST3 client: a damaged private-data trailer refuses the state, a state read in pieces arrives
# whole, MIDI controller queries outside the table answer false.
vh_compile_patched_juce(juce_audio_plugin_client_VST3 juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
