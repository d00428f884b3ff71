# The CLAP plug-in, Vendrill.clap: the project's own CLAP client layer (source/plugin/clap)
# around the same processor as the other formats, linked against the plug-in's shared code.
# CLAP's headers are Debian's (package dpf-source, CLAP 1.1); the three extensions they lack
# are declared in source/plugin/clap/ClapOwnDeclarations.h.

find_path(VENDRILL_CLAP_INCLUDE_DIR NAMES clap/entry.h clap/ext/params.h
    PATHS /usr/share/dpf/distrho/src
    DOC "Folder holding CLAP's headers (clap/entry.h)")
if(NOT VENDRILL_CLAP_INCLUDE_DIR OR NOT EXISTS "${VENDRILL_CLAP_INCLUDE_DIR}/clap/ext/gui.h")
    message(FATAL_ERROR "CLAP's headers were not found (clap/entry.h and clap/ext/gui.h): install Debian's dpf-source "
                        "(scripts/setup.sh does), or set VENDRILL_CLAP_INCLUDE_DIR to the folder that holds clap/.")
endif()

set(clapSources ClapEntry.cpp ClapInstance.cpp ClapProcessing.cpp ClapParameters.cpp ClapState.cpp ClapEditorHost.cpp ClapExtensionTables.cpp)
list(TRANSFORM clapSources PREPEND "${CMAKE_SOURCE_DIR}/source/plugin/clap/")
add_library(Vendrill_CLAP MODULE ${clapSources})
vendrill_link_shared_code(Vendrill_CLAP Vendrill)
target_include_directories(Vendrill_CLAP SYSTEM PRIVATE "${VENDRILL_CLAP_INCLUDE_DIR}")
target_include_directories(Vendrill_CLAP PRIVATE "${CMAKE_SOURCE_DIR}/source")
set_target_properties(Vendrill_CLAP PROPERTIES
    OUTPUT_NAME Vendrill PREFIX "" SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${VENDRILL_ARTEFACTS}/CLAP"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# As the other formats: the library exports its entry point and nothing else.
target_link_options(Vendrill_CLAP PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/source/plugin/clap-exports.map" "LINKER:--no-undefined")
set_property(TARGET Vendrill_CLAP APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/source/plugin/clap-exports.map")
