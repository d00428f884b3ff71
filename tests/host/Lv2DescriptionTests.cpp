#include "PluginHost.h"
#include "presets/FactoryPresets.h"

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Has to match the bundle's own URI exactly: lilv finds the plug-in by it, and the parameter URIs
// are this text plus a colon and the parameter's ID.
const auto pluginUri = juce::String ("https://") + VENDRILL_MAKER_DOMAIN + "/plugins/vendrill";

/** The built bundle as an LV2 host sees it through lilv, with LV2's core bundle (core.lv2) loaded
    for the class hierarchy. Nothing else is read: an installed copy of the plug-in, which has the
    same URI, would add its description to the build's. */
struct Lv2World
{
    using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;

    Lv2World()
    {
        // The closing slash is required, as lilv takes a bundle's URI to be that of a directory.
        const Node core { lilv_new_file_uri (world.get(), nullptr, "/usr/lib/lv2/core.lv2/"), &lilv_node_free };
        lilv_world_load_bundle (world.get(), core.get());

        // Loading "all" of the build's LV2 folder, which holds only its bundle, also sorts the
        // plug-in into the classes the core bundle declares.
        const auto builtFolder = PluginHost::builtLv2Bundle().getParentDirectory().getFullPathName();
        const Node path { lilv_new_string (world.get(), builtFolder.toRawUTF8()), &lilv_node_free };
        // Must be set before lilv_world_load_all, which otherwise searches the default LV2 folders
        // and would pick up installed plug-ins.
        lilv_world_set_option (world.get(), LILV_OPTION_LV2_PATH, path.get());
        lilv_world_load_all (world.get());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri (pluginUri).get());

        // Queries on the world see only data already loaded, and so far that is the manifest; this
        // reads the files it points to for the plug-in. When the plug-in was not found, the
        // pointer stays null and the tests that need it assert on that.
        if (plugin != nullptr)
            lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin));
    }

    Node uri (const juce::String& text) { return { lilv_new_uri (world.get(), text.toRawUTF8()), &lilv_node_free }; }

    /** Every object of (subject, predicate). */
    std::vector<const LilvNode*> objects (const LilvNode* subject, const juce::String& predicate)
    {
        std::vector<const LilvNode*> found;
        auto* nodes = lilv_world_find_nodes (world.get(), subject, uri (predicate).get(), nullptr);
        // The collection is stored because the vector handed back holds bare pointers into it.
        // When this list grows only the owning pointers move, so earlier results stay valid.
        kept.emplace_back (nodes, &lilv_nodes_free);
        LILV_FOREACH (nodes, i, nodes)
        found.push_back (lilv_nodes_get (nodes, i));
        return found;
    }

    // Declared before the kept collections so that it is destroyed after them: nodes have to be
    // freed while their world still exists. The plugin pointer belongs to the world and is not
    // freed here.
    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world { lilv_world_new(), &lilv_world_free };
    std::vector<std::unique_ptr<LilvNodes, decltype (&lilv_nodes_free)>> kept;
    const LilvPlugin* plugin = nullptr;
};

const juce::String lv2 = "http://lv2plug.in/ns/lv2core#", rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
                   rdfs = "http://www.w3.org/2000/01/rdf-schema#", doap = "http://usefulinc.com/ns/doap#",
                   foaf = "http://xmlns.com/foaf/0.1/";

TEST (Lv2Description, DeclaresAReverbWithLicenceAndVersion)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr);

    const auto* pluginClass = lilv_plugin_get_class (lv2World.plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), (lv2 + "ReverbPlugin").toRawUTF8());

    const auto* subject = lilv_plugin_get_uri (lv2World.plugin);
    const auto licences = lv2World.objects (subject, doap + "license");
    ASSERT_EQ (licences.size(), 1u);
    EXPECT_STREQ (lilv_node_as_uri (licences[0]), "http://opensource.org/licenses/GPL-3.0");

    // LV2 has no major number: 5 and 0 are the last two parts of the 2.5.0 that the VST3 reports.
    const auto minor = lv2World.objects (subject, lv2 + "minorVersion"), micro = lv2World.objects (subject, lv2 + "microVersion");
    ASSERT_EQ (minor.size(), 1u);
    ASSERT_EQ (micro.size(), 1u);
    EXPECT_EQ (lilv_node_as_int (minor[0]), 5);
    EXPECT_EQ (lilv_node_as_int (micro[0]), 0);
}

/** The maintainer's one mailbox is the maker's address, the one the Debian package names, as a
    mailto: IRI. JUCE wrote "<>", which a reader resolves to the description's own file. */
TEST (Lv2Description, NamesTheMakersMailbox)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr);
    const auto expected = juce::String ("mailto:") + VENDRILL_MAKER_EMAIL;

    const auto maintainers = lv2World.objects (lilv_plugin_get_uri (lv2World.plugin), doap + "maintainer");
    ASSERT_EQ (maintainers.size(), 1u);
    const auto mailboxes = lv2World.objects (maintainers[0], foaf + "mbox");
    ASSERT_EQ (mailboxes.size(), 1u);
    ASSERT_TRUE (lilv_node_is_uri (mailboxes[0]));
    EXPECT_STREQ (lilv_node_as_uri (mailboxes[0]), expected.toRawUTF8());

    // What hosts and lv2info show as the author's e-mail.
    const Lv2World::Node email { lilv_plugin_get_author_email (lv2World.plugin), &lilv_node_free };
    ASSERT_NE (email, nullptr);
    EXPECT_STREQ (lilv_node_as_string (email.get()), expected.toRawUTF8());
}

TEST (Lv2Description, EveryParameterRangeIsWrittenAsFloats)
{
    Lv2World lv2World;
    int ranges = 0;

    // These are parameter IDs, as used in the URIs, not the names a host shows.
    for (auto* id : { "topValue", "midValue", "lowValue", "gain", "backColor" })
    {
        const auto parameter = lv2World.uri (pluginUri + ":" + id);

        for (auto* property : { "default", "minimum", "maximum" })
        {
            for (const auto* value : lv2World.objects (parameter.get(), lv2 + property))
            {
                // A number written without a decimal point, such as 1, is read as an integer and
                // fails here.
                EXPECT_TRUE (lilv_node_is_float (value)) << id << " " << property << " is " << lilv_node_as_string (value);
                ++ranges;
            }
        }
    }

    // Five parameters with three properties each. A missing value would skip the loop body without
    // failing, so the count is what catches it.
    EXPECT_EQ (ranges, 15);
}

/** Only the factory presets: JUCE's own "Default" program preset (which hosts list as a user
    preset and which holds no settings) is left out of the description. */
TEST (Lv2Description, PresetsAreTheFactoryPresets)
{
    Lv2World lv2World;
    ASSERT_NE (lv2World.plugin, nullptr);
    auto* presets = lilv_plugin_get_related (lv2World.plugin, lv2World.uri ("http://lv2plug.in/ns/ext/presets#Preset").get());

    juce::StringArray labels, expected;
    LILV_FOREACH (nodes, i, presets)
    {
        // The preset's label may be in a file of its own, which has to be loaded before the label
        // can be queried.
        lilv_world_load_resource (lv2World.world.get(), lilv_nodes_get (presets, i));
        for (const auto* label : lv2World.objects (lilv_nodes_get (presets, i), rdfs + "label"))
            labels.add (lilv_node_as_string (label));
    }
    // Unlike the results of objects(), this collection is owned by the test. The labels are
    // already copied into strings.
    lilv_nodes_free (presets);

    for (const auto& preset : FactoryPresets::all())
        expected.add (preset.name);

    // lilv's order of presets need not follow the factory list, so both sides are sorted and only
    // the names count.
    labels.sort (false);
    expected.sort (false);
    EXPECT_EQ (labels, expected);
}

/** The theme the hosted plug-in itself holds, read from the state JUCE's LV2 wrapper saves. */
int hostedTheme (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto text = saved.toString();
    // The saved state is text in which the plug-in's own state is a quoted string after this
    // marker. That string is in JUCE's MemoryBlock encoding, not standard base64, and decodes to
    // the binary form of an XML tree whose PARAM children hold the values. The result is -1 when a
    // step fails or no backColor entry is found.
    const auto encoded = text.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (encoded))
        return -1;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return -1;

    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "backColor")
            return param->getIntAttribute ("value");

    return -1;
}

TEST (Lv2Description, EachScalePointSelectsTheThemeItNames)
{
    Lv2World lv2World;
    const auto backColor = lv2World.uri (pluginUri + ":backColor");
    const auto minimum = lv2World.objects (backColor.get(), lv2 + "minimum"), maximum = lv2World.objects (backColor.get(), lv2 + "maximum");
    ASSERT_EQ (minimum.size(), 1u);
    ASSERT_EQ (maximum.size(), 1u);
    // The declared limits turn a scale point's value into the 0 to 1 a host sets. If they were 0
    // and 5, a value of 2 would become 0.4.
    const auto low = lilv_node_as_float (minimum[0]), high = lilv_node_as_float (maximum[0]);

    // Each theme's position is the value expected in the plug-in's state, so Rhapsody has to give
    // 2.
    const juce::StringArray themes { "Vibrato", "Crescendo", "Rhapsody", "Staccato", "Tremolo", "Arpeggio" };
    const auto points = lv2World.objects (backColor.get(), lv2 + "scalePoint");
    // The loop below tests only the points that exist, so a missing one has to be caught here.
    ASSERT_EQ ((int) points.size(), themes.size());

    juce::String error;
    auto hosted = PluginHost::load (PluginHost::builtLv2Bundle(), 2, 48000.0, 512, error);
    ASSERT_NE (hosted.instance, nullptr) << error;
    auto* parameter = PluginHost::findParameter (*hosted.instance, "BackColor");
    ASSERT_NE (parameter, nullptr);

    for (const auto* point : points)
    {
        const auto labels = lv2World.objects (point, rdfs + "label"), values = lv2World.objects (point, rdf + "value");
        ASSERT_EQ (labels.size(), 1u);
        ASSERT_EQ (values.size(), 1u);
        const juce::String name (lilv_node_as_string (labels[0]));
        SCOPED_TRACE (name.toStdString());

        // A host's generic control sets the scale point's value within the declared range.
        parameter->setValueNotifyingHost ((lilv_node_as_float (values[0]) - low) / (high - low));
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        // JUCE's LV2 host passes parameter changes on with the audio, so without this block the
        // saved state would still hold the previous theme.
        hosted.instance->processBlock (block, midi);

        EXPECT_EQ (hostedTheme (*hosted.instance), themes.indexOf (name));
    }
}
} // namespace
