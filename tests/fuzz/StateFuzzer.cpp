// libFuzzer target: arbitrary bytes as a saved state. A state the plug-in rejects must change
// nothing; an accepted one must leave every parameter inside its range.
#include "processor/PluginProcessor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());
    PluginAudioProcessor processor;

    // Start away from the defaults, so a restore that resets values would show.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.3f);

    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    processor.setStateInformation (data, sizeInBytes);
    processor.getStateInformation (after);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    const auto accepted = xml != nullptr && xml->hasTagName ("PARAMETERS");

    if (! accepted && after != before)
        std::abort();

    for (auto* parameter : processor.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            std::abort();

    return 0;
}
