/*
 * Builds the AAX description by trying pairs of input and output channel sets on the processor and
 * recording a component for each pair it accepts. The order of hostChannelSets underlies the
 * numbering: positions in that list go into the stem formats and the plug-in IDs. describe reads
 * the identity settings from the JucePlugin macros and asks the processor only for its alternative
 * names and its supported layouts.
 */
#include "AaxDescription.h"

namespace AaxDescription
{
namespace
{
constexpr juce::uint32 nativeIdBase = fourCharacterCode ("jcaa");
constexpr juce::uint32 audioSuiteIdBase = fourCharacterCode ("jyaa");
} // namespace

juce::uint32 Component::property (Property which) const
{
    for (const auto& [key, value] : properties)
        if (key == which)
            return value;

    // Stops a debug build; a release build carries on with 0, which a caller can't tell from a
    // declared value of 0.
    jassertfalse;
    return 0;
}

const juce::Array<juce::AudioChannelSet>& hostChannelSets()
{
    using Set = juce::AudioChannelSet;
    // Moving or inserting an entry changes the codes and IDs of the sets after it, and with them
    // the IDs that describe gives.
    static const juce::Array<Set> sets { Set::disabled(),
                                         Set::mono(),
                                         Set::stereo(),
                                         Set::createLCR(),
                                         Set::createLCRS(),
                                         Set::quadraphonic(),
                                         Set::create5point0(),
                                         Set::create5point1(),
                                         Set::create6point0(),
                                         Set::create6point1(),
                                         Set::create7point0(),
                                         Set::create7point1(),
                                         Set::create7point0SDDS(),
                                         Set::create7point1SDDS(),
                                         Set::ambisonic (1),
                                         Set::ambisonic (2),
                                         Set::ambisonic (3) };
    return sets;
}

juce::uint32 stemFormat (const juce::AudioChannelSet& set)
{
    // indexOf gives -1 for a set that isn't listed, so unknown sets and "no bus" both end as 0.
    // Stereo, at index 2 with two channels, gives 0x10002; 5.1, at index 7 with six, gives
    // 0x60006.
    const auto index = hostChannelSets().indexOf (set);
    return index <= 0 ? 0 : ((juce::uint32) (index - 1) << 16) | (juce::uint32) set.size();
}

Effect describe (juce::AudioProcessor& processor)
{
    Effect effect;
    effect.identifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    effect.manufacturer = JucePlugin_Manufacturer;
    effect.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    effect.packageVersion = JucePlugin_VersionCode;
    effect.category = JucePlugin_AAXCategory;

    effect.displayNames.add (JucePlugin_Name);
    effect.displayNames.addArray (processor.getAlternateDisplayNames());
    // Compares with regard to case and keeps the first of equal names, so the main name stays in
    // front.
    effect.displayNames.removeDuplicates (false);

    const auto& sets = hostChannelSets();

    // JUCE's default plug-in IDs: the sets' indexes (0 no bus, 1 mono, 2 stereo, ...) combined
    // as (input << 8) | output on top of 'jcaa' (native) and 'jyaa' (AudioSuite).
    for (int outputIndex = 1; outputIndex < sets.size(); ++outputIndex)
    {
        // Inputs start at 0 and outputs at 1: a layout may lack an input but must have an output.
        for (int inputIndex = 0; inputIndex < sets.size(); ++inputIndex)
        {
            const auto& input = sets.getReference (inputIndex);
            const auto& output = sets.getReference (outputIndex);

            if (! processor.checkBusesLayoutSupported ({ { input }, { output } }))
                continue;

            // Stereo to stereo gives 0x202, which turns 'jcaa' into 'jccc'. Indexes stop at 16, so
            // neither byte carries into the next and each pair keeps its own ID.
            const auto configuration = ((juce::uint32) inputIndex << 8) | (juce::uint32) outputIndex;
            // The bypass and multi-mono settings say what is disabled while the properties say
            // what is allowed, so both are inverted here.
            effect.components.push_back ({ input,
                                           output,
                                           { { manufacturerId, (juce::uint32) JucePlugin_AAXManufacturerCode },
                                             { productId, (juce::uint32) JucePlugin_AAXProductId },
                                             { canBypass, JucePlugin_AAXDisableBypass ? 0u : 1u },
                                             { inputStemFormat, stemFormat (input) },
                                             { outputStemFormat, stemFormat (output) },
                                             { pluginIdNative, nativeIdBase + configuration },
                                             { pluginIdAudioSuite, audioSuiteIdBase + configuration },
                                             { multiMonoSupport, JucePlugin_AAXDisableMultiMono ? 0u : 1u },
                                             { constraint309, 1u } } });
        }
    }

    return effect;
}
} // namespace AaxDescription
