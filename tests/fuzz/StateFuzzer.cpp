// libFuzzer target: arbitrary bytes as a saved state. A state the plug-in rejects must change
// nothing; an accepted one must leave every parameter inside its range and hold no attribute
// that JUCE reads as binary data; whatever was loaded, the state saved afterwards holds each
// parameter once, with only its id and the value the parameter holds.
#include "FuzzerEntryPoints.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never shut down: libFuzzer ends the process with exit(), after JUCE's own statics are gone.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto sizeInBytes = (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    // One processor for every input (building one costs far more than a restore); each input
    // starts from the same values, so what one input did cannot hide in the next.
    static PluginAudioProcessor processor;

    // Start away from the defaults, so a restore that resets values would show.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.3f);

    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    processor.setStateInformation (data, sizeInBytes);
    processor.getStateInformation (after);

    // A changed state must have come from a well-formed one: the container's wrapping around
    // valid UTF-8 XML whose root is "PARAMETERS". The text is only parsed here once it is known
    // to have been accepted, since JUCE's parser is not safe on every input.
    if (after != before)
    {
        const auto textLength = sizeInBytes > 8 ? juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (data + 4)) : 0;

        if (textLength <= 0 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data) + 8, textLength))
            std::abort();

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName ("PARAMETERS"))
            std::abort();

        // Nor may it hold an attribute that JUCE's ValueTree reads as binary data.
        for (auto* child : xml->getChildIterator())
            for (int i = 0; i < child->getNumAttributes(); ++i)
                if (child->getAttributeName (i).startsWith ("base64:"))
                    std::abort();
    }

    for (auto* parameter : processor.getParameters())
        if (! (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f))
            std::abort();

    // The plug-in's own writer made this text, so JUCE's parser is safe on it.
    const auto saved = juce::AudioProcessor::getXmlFromBinary (after.getData(), (int) after.getSize());

    if (saved == nullptr || saved->getNumChildElements() != processor.getParameters().size())
        std::abort();

    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = *static_cast<juce::RangedAudioParameter*> (parameter);
        const auto* child = saved->getChildByAttribute ("id", ranged.getParameterID());
        const auto inUse = processor.parameters.getRawParameterValue (ranged.getParameterID())->load();

        if (child == nullptr || child->getTagName() != "PARAM" || child->getNumAttributes() != 2 || child->getNumChildElements() != 0 ||
            (float) child->getDoubleAttribute ("value") != inUse)
            std::abort();
    }

    return 0;
}
