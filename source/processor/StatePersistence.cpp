#include "PluginProcessor.h"

#include <algorithm>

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

/** JUCE 7.0.5's XML reader reads past the end of text that is not valid UTF-8, and loops
    forever on a processing instruction ("<?...?>") inside an element when text follows it. A
    state this plug-in writes has neither (its only "<?" opens the XML declaration), so a damaged
    or hostile state with either is refused before it is parsed. */
bool wrappedTextIsSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short to hold any text; the unwrapping refuses it

    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);

    if (textLength <= 0)
        return true;

    const auto* text = bytes + 8;
    const auto* end = text + textLength;

    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return false;

    const auto* declaration = std::find_if_not (text, end, [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    const char opening[] { '<', '?' };

    for (auto* found = std::search (text, end, opening, opening + 2); found != end;
         found = std::search (found + 1, end, opening, opening + 2))
        if (found != declaration)
            return false;

    return true;
}
} // namespace

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our wrapped "PARAMETERS" tree is ignored and every value is kept.
    if (data == nullptr || ! wrappedTextIsSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    addMissingParameters (restored, parameters);
    parameters.replaceState (restored);
}
