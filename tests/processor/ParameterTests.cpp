/*
 * Pins the parameters as a host sees them: order, IDs, names, ranges, steps and defaults. Saved
 * sessions and automation refer to these, so a failure here means that existing projects could
 * load or play back differently. Each test builds its own processor and reads the parameters
 * without processing audio.
 */
#include "helpers/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

// The order matters, since the test pairs each row with the host parameter at the same index.
constexpr ParameterCase expectedParameters[] {
    { "topValue", "RoomSize", 0.0f, 100.0f, 50.0f }, { "midValue", "Dry/Wet", 0.0f, 100.0f, 50.0f },
    { "lowValue", "Damping", 0.0f, 100.0f, 50.0f },  { "gain", "Frequency", 20.0f, 20000.0f, 100.0f },
    { "backColor", "BackColor", 0.0f, 5.0f, 0.0f },
};

TEST (Parameters, HostSeesTheFiveParametersInOrder)
{
    PluginAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, expected.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, expected.maximum);
        // JUCE keeps the default as a fraction from 0 to 1, so it is converted back first: 0.5 on
        // topValue becomes 50.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_TRUE (parameter->isAutomatable());
    }
}

TEST (Parameters, ContinuousParametersStepInHundredths)
{
    PluginAudioProcessor processor;

    for (auto* id : { "topValue", "midValue", "lowValue", "gain" })
        EXPECT_FLOAT_EQ (processor.parameters.getParameterRange (id).interval, 0.01f) << id;
}

TEST (Parameters, FrequencyKnobCentreIsTheGeometricMeanOfItsRange)
{
    PluginAudioProcessor processor;
    const auto& range = processor.parameters.getParameterRange ("gain");

    // The skew is ln 0.5 / ln ((632.46 − 20) / (20000 − 20)), about 0.1989, where 632.46 is the
    // square root of 20 · 20000. The default of 100 Hz then lies at (80 / 19980) to the power
    // 0.1989, about 0.3335.
    EXPECT_NEAR (range.skew, 0.198894f, 1e-5f);
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (range.convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_NEAR (range.convertTo0to1 (100.0f), 0.3335f, 1e-4f);
}

TEST (Parameters, ThemeChoicesNameTheSixThemes)
{
    PluginAudioProcessor processor;
    auto* theme = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("backColor"));
    ASSERT_NE (theme, nullptr);
    EXPECT_EQ (theme->choices, juce::StringArray ({ "Vibrato", "Crescendo", "Rhapsody", "Staccato", "Tremolo", "Arpeggio" }));
    // The call goes through the base class because the choice parameter's own getText is private.
    // It takes a normalised value, so index 5 is converted first, to 1.0.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (*theme).getText (theme->convertTo0to1 (5.0f), 100), "Arpeggio");
}
} // namespace
