#include "PluginProcessor.h"

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    blockProcessed = false;

    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
/** The container resets a parameter that a restored tree lacks to its default; a state
    saved without some parameter should leave that parameter as it is, so the tree is
    completed with the current values first. */
void addMissingParameters (juce::ValueTree& restored, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (! restored.getChildWithProperty (idProperty, id).isValid())
        {
            juce::ValueTree child (paramType);
            child.setProperty (idProperty, id, nullptr);
            child.setProperty (valueProperty, parameters.getRawParameterValue (id)->load(), nullptr);
            restored.appendChild (child, nullptr);
        }
    }
}

/** JUCE's XML reader can read past the end of text that is not valid UTF-8, so the wrapped
    text of a damaged or hostile state is checked before it is parsed. */
bool wrappedTextIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short to hold any text; the unwrapping refuses it

    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);
    return textLength <= 0 || juce::CharPointer_UTF8::isValidString (bytes + 8, textLength);
}
} // namespace

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our wrapped "PARAMETERS" tree is ignored and every value is kept.
    if (data == nullptr || ! wrappedTextIsValidUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    addMissingParameters (restored, parameters);
    parameters.replaceState (restored);
}
