#include "PluginProcessor.h"
#include "editor/WindowScale.h"
#include "state/StateGrammar.h"

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    blockProcessed = false;

    const auto state = parameters.copyState();

    if (const auto xml = state.createXml())
    {
        xml->setAttribute (windowSizeAttribute, windowSizePercent.load());
        copyXmlToBinary (*xml, destData);
    }
}

namespace
{
const juce::Identifier parameterTag ("PARAM");

const juce::Identifier idProperty ("id"), valueProperty ("value");

/** XML tags compare with case: JUCE's hasTagName ignores it, and would take a "param" element
    for a parameter. */
bool isParameterElement (const juce::XmlElement& element) { return element.getTagName() == parameterTag.toString(); }

/** The tree the container is given: one PARAM per parameter of this version, in stored order,
    holding only its id and the stored value, so that the state saved afterwards holds each
    parameter once with the value in use. Where the state has no value for a parameter (no
    child, or one without "value"), the current value is written in: the container would reset
    the parameter to its default. PARAMs of parameters this version lacks, and their other
    attributes, are dropped. The root's attributes are kept as loaded: a later version's
    settings for the plug-in as a whole (a window's scale, say), from which no parameter is
    read, survive a session saved again here. */
juce::ValueTree restoredTree (const juce::XmlElement& xml, juce::AudioProcessorValueTreeState& parameters)
{
    const auto loaded = juce::ValueTree::fromXml (xml);
    juce::ValueTree restored (loaded.getType());
    restored.copyPropertiesFrom (loaded, nullptr);

    const auto addParameter = [&] (const juce::String& id, const juce::var& value)
    {
        juce::ValueTree child (parameterTag);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, value, nullptr);
        restored.appendChild (child, nullptr);
    };

    const auto currentValue = [&] (const juce::String& id) { return juce::var (parameters.getRawParameterValue (id)->load()); };

    for (const auto& stored : loaded)
    {
        const auto id = stored[idProperty].toString();

        if (parameters.getParameter (id) != nullptr)
            addParameter (id, stored.hasProperty (valueProperty) ? stored[valueProperty] : currentValue (id));
    }

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();

        if (! restored.getChildWithProperty (idProperty, id).isValid())
            addParameter (id, currentValue (id));
    }

    return restored;
}

/** The text inside the container, as JUCE's getXmlFromBinary would read it, is in the grammar
    the plug-in's own writer produces: valid UTF-8 (JUCE's reader runs past the end of anything
    else) and nothing that JUCE's reader expands or recurses on. */
bool wrappedTextIsSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);

    return textLength > 0 && juce::CharPointer_UTF8::isValidString (bytes + 8, textLength) &&
           StateGrammar::accepts (bytes + 8, (size_t) textLength);
}

/** Elements a later version may add, beside the parameters or inside them, are dropped
    unread: the container finds a parameter by its "id" in any child, so none may stay to be
    mistaken for one. What is left is the tree this version writes. */
void removeUnknownElements (juce::XmlElement& xml)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (isParameterElement (*child))
            child->deleteAllChildElements();
        else
            xml.removeChildElement (child, true);

        child = next;
    }
}

/** A stored value that is not a finite number ("nan", "inf", "1e999", "") marks the state as
    damaged: the container would pass it to the parameter unclamped. */
bool allValuesAreFiniteNumbers (const juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
    {
        if (! child->hasAttribute (valueProperty.toString()))
            continue;

        const auto value = child->getStringAttribute (valueProperty.toString()).toStdString();

        if (! StateGrammar::isFiniteNumber (value.data(), value.size()))
            return false;
    }

    return true;
}

/** Two PARAMs with one id make the state ambiguous: the container would apply both in turn and
    save the first with its old value beside the second. The writer never produces them. */
bool noIdIsGivenTwice (const juce::XmlElement& xml)
{
    juce::StringArray ids;

    for (auto* child : xml.getChildIterator())
    {
        if (! child->hasAttribute (idProperty.toString()))
            continue;

        const auto id = child->getStringAttribute (idProperty.toString());

        if (ids.contains (id))
            return false;

        ids.add (id);
    }

    return true;
}

/** The saved window size (the first, where a state holds more than one), removed from the tree
    with every other (the parameter tree holds no such property; JUCE's removeAttribute takes
    only the first); 0 for none, or for a value that is not one of the sizes offered. */
int takeWindowSize (juce::XmlElement& xml)
{
    const auto text = xml.getStringAttribute (PluginAudioProcessor::windowSizeAttribute);

    while (xml.hasAttribute (PluginAudioProcessor::windowSizeAttribute))
        xml.removeAttribute (PluginAudioProcessor::windowSizeAttribute);

    for (const auto percent : WindowScale::sizePercents)
        if (text == juce::String (percent))
            return percent;

    return 0;
}
} // namespace

std::unique_ptr<juce::XmlElement> PluginAudioProcessor::readAcceptedState (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! wrappedTextIsSafeToParse (data, sizeInBytes))
        return nullptr;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (stateType))
        return nullptr;

    removeUnknownElements (*xml);

    if (! allValuesAreFiniteNumbers (*xml) || ! noIdIsGivenTwice (*xml))
        return nullptr;

    return xml;
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything that is not our wrapped "PARAMETERS" tree is ignored and every value is kept.
    const auto xml = readAcceptedState (data, sizeInBytes);

    if (xml == nullptr)
        return;

    if (const auto windowSize = takeWindowSize (*xml); windowSize != 0 && openEditorCount.load() == 0)
        windowSizePercent = windowSize;

    parameters.replaceState (restoredTree (*xml, parameters));
}
