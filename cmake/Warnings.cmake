# The project's own code compiles with JUCE's recommended warnings; JUCE's code is not ours to
# fix, so its headers are read as system headers and its module sources compile with warnings
# off. The test command turns VENDRILL_WERROR on, so that no new warning of our own lands; a
# user's build leaves it off, so a newer compiler's new warning never stops the main job.
option(VENDRILL_WERROR "Treat warnings in the project's own sources (source, tools, tests, bench) as errors" OFF)

add_library(VendrillWarnings INTERFACE)
target_link_libraries(VendrillWarnings INTERFACE juce::juce_recommended_warning_flags)

# JUCE's module folders and the plug-in SDKs it carries (VST3, LV2).
set(VENDRILL_JUCE_INCLUDE_DIRS
    "${JUCE_MODULES_DIR}"
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:juce_lilv_headers,INTERFACE_INCLUDE_DIRECTORIES>)

# The modules' own translation units (juce_core.cpp, the format wrappers, ...) and the copies
# patched at configure time.
file(GLOB VENDRILL_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.c")
list(APPEND VENDRILL_JUCE_MODULE_SOURCES
    "${VENDRILL_PATCHED_JUCE_DIR}/juce_audio_plugin_client_VST3.cpp"
    "${VENDRILL_PATCHED_JUCE_DIR}/juce_audio_plugin_client_LV2.cpp"
    "${VENDRILL_PATCHED_JUCE_DIR}/juce_audio_processors_lv2_path.cpp")

# TARGET reads JUCE's headers as system headers.
function(vendrill_juce_headers_as_system target)
    target_include_directories(${target} SYSTEM PRIVATE ${VENDRILL_JUCE_INCLUDE_DIRS})
endfunction()

# TARGET compiles JUCE's module sources, which JUCE adds to every target that links a module or
# a format wrapper, with no warnings. Source properties belong to a folder: this is called once
# for each folder that holds such a target.
function(vendrill_quiet_juce_sources target)
    set_property(SOURCE ${VENDRILL_JUCE_MODULE_SOURCES} TARGET_DIRECTORY ${target}
        APPEND PROPERTY COMPILE_OPTIONS $<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>)
endfunction()

# With VENDRILL_WERROR, every source file of the project's own folders, in every target below
# FOLDER, is compiled with warnings as errors. It is set on the files rather than the targets,
# so JUCE's module sources in the same targets keep the same command and need no rebuild when
# the option changes. Called once, at the end of the top-level CMakeLists.txt.
function(vendrill_own_warnings_as_errors folder)
    set(werror $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(targetFolder ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${targetFolder}")
            # The checkout's path is compared as text, never as a pattern: "c++" or "(copy)"
            # in it would break or silently miss a regular expression.
            file(RELATIVE_PATH ownPath "${CMAKE_SOURCE_DIR}" "${source}")
            if(NOT ownPath MATCHES "^(source|tools|tests|bench)/.*\\.(c|cpp)$")
                continue()
            endif()
            # A file that several targets of the folder share (the tests' main) is marked once.
            get_property(options SOURCE "${source}" TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
            if(NOT "${werror}" IN_LIST options)
                set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS "${werror}")
            endif()
        endforeach()
    endforeach()

    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        vendrill_own_warnings_as_errors(${subfolder})
    endforeach()
endfunction()
