# JUCE 7.0.5's LV2 hosting always reads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2. An installed
# copy of the plug-in there has the same URI as the bundle a host asks for: lilv then adds the
# installed description to the requested one (two of every scale point, either library may be
# loaded), or uses the installed copy alone when its version is newer. The hosting library
# therefore compiles JUCE's audio-processors module from a copy patched at configure time, in
# which LV2_PATH, when set, is the LV2 format's whole search path, as in lilv's own hosts. The
# patch must find its text exactly once, or configuration stops (vendrill_replace_exactly_once,
# cmake/JuceWrapperPatches.cmake).
#
# Sets VENDRILL_PATCHED_JUCE_HOSTING_UNIT: the patched translation unit, which replaces
# juce_audio_processors/juce_audio_processors.cpp in the hosting library.

set(module "${JUCE_MODULES_DIR}/juce_audio_processors")
file(READ "${module}/format_types/juce_LV2PluginFormat.cpp" format)

set(searchPath "    FileSearchPath getDefaultLocationsToSearch()")
vendrill_replace_exactly_once(format juce_LV2PluginFormat.cpp "${searchPath}" "    FileSearchPath getDefaultLocationsToSearch()
    {
        if (const auto* lv2Path = std::getenv (\"LV2_PATH\"); lv2Path != nullptr && *lv2Path != '\\0')
            return FileSearchPath (String (lv2Path).replaceCharacter (LILV_PATH_SEP[0], ';'));

        return getPlatformLocationsToSearch();
    }

    FileSearchPath getPlatformLocationsToSearch()")
# The copies live elsewhere: their includes relative to the module become module includes.
string(REGEX REPLACE "#include \"(juce_LV2[A-Za-z]+\\.h)\"" "#include <juce_audio_processors/format_types/\\1>" format "${format}")

file(READ "${module}/juce_audio_processors.cpp" unit)
string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <juce_audio_processors/\\1>" unit "${unit}")
set(formatInclude "#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>")
string(FIND "${unit}" "${formatInclude}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "JUCE's juce_audio_processors.cpp does not include juce_LV2PluginFormat.cpp as the build's patch expects")
endif()

set(patchedFormat "${VENDRILL_PATCHED_JUCE_DIR}/juce_LV2PluginFormat.cpp")
set(VENDRILL_PATCHED_JUCE_HOSTING_UNIT "${VENDRILL_PATCHED_JUCE_DIR}/juce_audio_processors_lv2_path.cpp")
string(REPLACE "${formatInclude}" "#include \"${patchedFormat}\"" unit "${unit}")

foreach(pair "format;${patchedFormat}" "unit;${VENDRILL_PATCHED_JUCE_HOSTING_UNIT}")
    list(GET pair 0 textVar)
    list(GET pair 1 path)
    file(WRITE "${path}.new" "// Patched at configure time from Debian's JUCE; see cmake/JuceLv2HostingPatch.cmake.\n${${textVar}}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endforeach()
