// vendrill-presets: writes the factory presets for the formats' hosts at build time.
//   vendrill-presets vst3 FOLDER   one FOLDER/<name>.vstpreset per preset
//   vendrill-presets lv2 BUNDLE    BUNDLE/presets.ttl, announced in BUNDLE/manifest.ttl

#include "presets/FactoryPresets.h"
#include "presets/Vst3PresetFile.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const juce::String pluginUri = JucePlugin_LV2URI;
const juce::String manifestMarker = "# Factory presets, described in presets.ttl\n";

bool writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;

    // A preset renamed or removed from the list must not linger from an earlier build.
    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        stale.deleteFile();

    for (const auto& preset : FactoryPresets::all())
    {
        const auto file = Vst3PresetFile::write (FactoryPresets::stateOf (preset), preset.name);

        if (! folder.getChildFile (juce::String (preset.name) + ".vstpreset").replaceWithData (file.getData(), file.getSize()))
            return false;
    }

    return true;
}

juce::String presetUri (const FactoryPreset& preset)
{
    return pluginUri + "/presets/" + juce::String (preset.name).toLowerCase().replaceCharacter (' ', '-');
}

/** Each preset's state is stored as JUCE's LV2 wrapper stores a state: the plug-in's state in
    JUCE's base-64 text under the wrapper's "StateString" key. */
juce::String presetsTurtle()
{
    juce::String turtle = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                          "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                          "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

    for (const auto& preset : FactoryPresets::all())
        turtle << "\n<" << presetUri (preset) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
               << "\trdfs:label \"" << preset.name << "\" ;\n"
               << "\tstate:state [\n"
               << "\t\t<" << pluginUri << ":StateString> \"" << FactoryPresets::stateOf (preset).toBase64Encoding() << "\"\n"
               << "\t] .\n";

    return turtle;
}

juce::String manifestEntries()
{
    juce::String entries = manifestMarker;

    for (const auto& preset : FactoryPresets::all())
        entries << "<" << presetUri (preset) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label \"" << preset.name << "\" ;\n"
                << "\trdfs:seeAlso <presets.ttl> .\n\n";

    return entries;
}

bool writeLv2Presets (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    if (! manifest.existsAsFile())
        return false;

    // The manifest is rewritten by each build of the bundle; announce the presets once.
    const auto withoutPresets = manifest.loadFileAsString().upToFirstOccurrenceOf (manifestMarker, false, false).trimEnd();

    return bundle.getChildFile ("presets.ttl").replaceWithText (presetsTurtle())
        && manifest.replaceWithText (withoutPresets + "\n\n" + manifestEntries());
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::String format = argc == 3 ? argv[1] : "";
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argc == 3 ? argv[2] : "");

    if (format != "vst3" && format != "lv2")
    {
        std::cerr << "usage: vendrill-presets vst3 FOLDER | lv2 BUNDLE\n";
        return 2;
    }

    if (! (format == "vst3" ? writeVst3Presets (target) : writeLv2Presets (target)))
    {
        std::cerr << "vendrill-presets: cannot write the presets into " << target.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
