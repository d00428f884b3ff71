#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What an AAX host is told about the plug-in when it registers it, computed from a processor
    and the plug-in's identity settings. The AAX SDK is not available on every build machine, so
    this states the description in plain terms that tests can check anywhere; the AAX build
    itself gets the same values from JUCE's client through the same settings. */
namespace AaxDescription
{
/** AAX property numbers used in a component's property table. */
enum Property : int
{
    manufacturerId = 11,
    productId = 12,
    pluginIdNative = 13,
    pluginIdAudioSuite = 14,
    inputStemFormat = 51,
    outputStemFormat = 52,
    canBypass = 60,
    multiMonoSupport = 304,
    constraint309 = 309
};

/** One component per accepted main input/output configuration. */
struct Component
{
    juce::AudioChannelSet input, output;
    std::vector<std::pair<Property, juce::uint32>> properties;

    /** The property's value; asserts and returns 0 when it is not declared. */
    juce::uint32 property (Property which) const;
};

struct Effect
{
    juce::String identifier;
    juce::String manufacturer;
    juce::StringArray packageNames;
    juce::uint32 packageVersion = 0;
    juce::StringArray displayNames;
    juce::uint32 category = 0;
    std::vector<Component> components;
};

/** Main-bus channel sets an AAX host can offer, in its order; index 0 is "no bus". */
const juce::Array<juce::AudioChannelSet>& hostChannelSets();

/** The stem-format code of a channel set, as AAX numbers it (channel count in the low
    16 bits, the format's index in the high 16). */
juce::uint32 stemFormat (const juce::AudioChannelSet& set);

/** The full description for this processor. */
Effect describe (juce::AudioProcessor& processor);

/** Packs four characters, the first in the most significant byte. */
constexpr juce::uint32 fourCharacterCode (const char (&code)[5])
{
    return ((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16) |
           ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3];
}
} // namespace AaxDescription
