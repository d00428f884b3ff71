/*
 * Checks the description built for AAX hosts and the identity the plug-in is compiled with. The
 * AAX tests pass a processor to describe and inspect the result: which channel configurations
 * became components, which properties they carry, and the names and version of the effect as a
 * whole. The identity tests hold the JucePlugin macros to the same codes and version, so both
 * sides have to change together. The last test reads the latency before and after several
 * preparations.
 */
#include "plugin/AaxDescription.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace AaxDescription;

TEST (AaxDescription, OffersExactlyMonoThenStereoOfEveryConfiguration)
{
    PluginAudioProcessor processor;
    const auto effect = describe (processor);

    // Every input set can pair with every output set, hence the product in the message. This is an
    // assertion because the lines below index two components.
    ASSERT_EQ (effect.components.size(), 2u) << "of " << hostChannelSets().size() * hostChannelSets().size() << " configurations";
    EXPECT_EQ (effect.components[0].input, juce::AudioChannelSet::mono());
    EXPECT_EQ (effect.components[0].output, juce::AudioChannelSet::mono());
    EXPECT_EQ (effect.components[1].input, juce::AudioChannelSet::stereo());
    EXPECT_EQ (effect.components[1].output, juce::AudioChannelSet::stereo());
}

TEST (AaxDescription, ComponentsCarryTheirPropertyTables)
{
    PluginAudioProcessor processor;
    const auto effect = describe (processor);
    ASSERT_EQ (effect.components.size(), 2u);

    struct Expected
    {
        juce::uint32 stem, native, audioSuite;
    };

    // One stem value serves input and output, since neither component changes its channel count.
    // The identifiers differ between the two components and also between the native and AudioSuite
    // forms.
    const Expected expected[] { { 0x00000001, fourCharacterCode ("jcbb"), fourCharacterCode ("jybb") },
                                { 0x00010002, fourCharacterCode ("jccc"), fourCharacterCode ("jycc") } };

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto& component = effect.components[i];
        EXPECT_EQ (component.property (manufacturerId), fourCharacterCode ("OSTR"));
        EXPECT_EQ (component.property (productId), fourCharacterCode ("VNDR"));
        EXPECT_EQ (component.property (canBypass), 1u);
        EXPECT_EQ (component.property (inputStemFormat), expected[i].stem);
        EXPECT_EQ (component.property (outputStemFormat), expected[i].stem);
        EXPECT_EQ (component.property (pluginIdNative), expected[i].native);
        EXPECT_EQ (component.property (pluginIdAudioSuite), expected[i].audioSuite);
        EXPECT_EQ (component.property (multiMonoSupport), 1u);
        EXPECT_EQ (component.property (constraint309), 1u);
        // Nine properties are looked up above, so a count of nine leaves no room for an unchecked
        // one.
        EXPECT_EQ (component.properties.size(), 9u) << "no side-chain or other property";
    }

    // The first character lands in the highest byte: j is 0x6a, c is 0x63 and each b is 0x62.
    EXPECT_EQ (fourCharacterCode ("jcbb"), 0x6a636262u);
    EXPECT_EQ (fourCharacterCode ("jycc"), 0x6a796363u);
}

TEST (AaxDescription, EffectIdentity)
{
    PluginAudioProcessor processor;
    const auto effect = describe (processor);

    EXPECT_EQ (effect.identifier, "com.ostrelle.vendrillAAX");
    EXPECT_EQ (effect.manufacturer, "Ostrelle Audio");
    EXPECT_EQ (effect.packageNames, juce::StringArray ({ "Vendrill", "Vendrill" }));
    EXPECT_EQ (effect.displayNames, juce::StringArray ({ "Vendrill" })) << "the name and the alternate name collapse to one";
    EXPECT_EQ (effect.category, 0u);
    // Version 2.5.0 packed with eight bits each for minor and patch: 2 << 16 | 5 << 8 | 0 =
    // 0x20500.
    EXPECT_EQ (effect.packageVersion, 0x20500u);
}

TEST (PluginIdentity, VersionCodeAndStringDescribeOneVersion)
{
    const auto parts = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", {});
    ASSERT_EQ (parts.size(), 3);
    // Rebuilds the code from the text, so raising one macro without the other fails.
    EXPECT_EQ ((parts[0].getIntValue() << 16) | (parts[1].getIntValue() << 8) | parts[2].getIntValue(), JucePlugin_VersionCode);
    EXPECT_STREQ (JucePlugin_VersionString, "2.5.0");
}

TEST (PluginIdentity, DeclaresAnEffectWithoutMidi)
{
    EXPECT_EQ (JucePlugin_ManufacturerCode, (int) fourCharacterCode ("OSTR"));
    EXPECT_EQ (JucePlugin_PluginCode, (int) fourCharacterCode ("VNDR"));
    EXPECT_FALSE (JucePlugin_IsSynth);
    EXPECT_FALSE (JucePlugin_IsMidiEffect);
    EXPECT_FALSE (JucePlugin_WantsMidiInput);
    EXPECT_FALSE (JucePlugin_ProducesMidiOutput);
    EXPECT_FALSE (JUCE_DISPLAY_SPLASH_SCREEN);
    EXPECT_FALSE (JUCE_FORCE_USE_LEGACY_PARAM_IDS);
    EXPECT_TRUE (juce::String (JucePlugin_LV2URI).startsWith ("https://"));
}

TEST (PluginIdentity, LatencyStaysZero)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // The same processor is prepared again each time, so latency left over from an earlier
    // preparation would show up too.
    for (auto [rate, block] : { std::pair { 44100.0, 512 }, { 96000.0, 64 }, { 8000.0, 4096 } })
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        EXPECT_EQ (processor.getLatencySamples(), 0);
    }
}
} // namespace
