# Reads the factory presets from resources/presets/factory-presets.json at configure time and
# writes them as a C++ table, the one source of the VST3 preset files, the LV2 presets and the
# render tool's --preset. Editing the JSON file reconfigures the build.

set(VENDRILL_PRESET_JSON "${CMAKE_SOURCE_DIR}/resources/presets/factory-presets.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VENDRILL_PRESET_JSON}")
file(READ "${VENDRILL_PRESET_JSON}" presetJson)

# Parameter, lowest and highest value, as the plug-in declares them.
set(presetFields roomSize 0 100 damping 0 100 dryWet 0 100 frequency 20 20000)

string(JSON presetCount LENGTH "${presetJson}" presets)
math(EXPR lastPreset "${presetCount} - 1")
set(presetRows "")
set(presetNames "")

foreach(index RANGE ${lastPreset})
    string(JSON name GET "${presetJson}" presets ${index} name)

    # Names become file names and Turtle strings: letters, digits, spaces and hyphens only.
    if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9 -]*$")
        message(FATAL_ERROR "factory preset ${index}: the name \"${name}\" may hold only letters, digits, spaces and hyphens")
    endif()
    string(TOLOWER "${name}" lowerName)
    if(lowerName IN_LIST presetNames)
        message(FATAL_ERROR "factory preset \"${name}\" is named twice")
    endif()
    list(APPEND presetNames "${lowerName}")

    set(row "    { \"${name}\"")
    set(fields ${presetFields})
    while(fields)
        list(POP_FRONT fields field lowest highest)
        string(JSON value GET "${presetJson}" presets ${index} ${field})
        if(NOT value MATCHES "^[0-9]+(\\.[0-9]+)?$" OR value LESS lowest OR value GREATER highest)
            message(FATAL_ERROR "factory preset \"${name}\": ${field} ${value} is not a number from ${lowest} to ${highest}")
        endif()
        if(NOT value MATCHES "\\.")
            string(APPEND value ".0")
        endif()
        string(APPEND row ", ${value}f")
    endwhile()
    string(APPEND presetRows "${row} },\n")
endforeach()

set(VENDRILL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${VENDRILL_GENERATED_DIR}/FactoryPresetTable.inc"
     CONTENT "// Written by cmake/FactoryPresets.cmake from resources/presets/factory-presets.json.\n@presetRows@")
