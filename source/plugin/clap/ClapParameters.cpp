/*
 * Translates between JUCE's normalised parameter values and the plain values a CLAP host works in,
 * in both directions. A host's value event goes through applyEvent into the JUCE parameter, and
 * the listener callbacks this sets off are recognised by their thread and dropped. Other changes
 * arrive through the same callbacks, wait in a fixed ring and leave through sendEditorChanges as
 * CLAP events. The entries table is filled in the constructor and only read afterwards, so looking
 * up an ID needs no lock.
 */
#include "ClapParameters.h"
#include "ClapHostExtension.h"

#include <cmath>
#include <cstring>

namespace
{
/** Texts are made at the length JUCE's VST3 wrapper asks for, so a host reads the same. */
constexpr int vst3TextLength = 128;

void copyTruncated (const juce::String& text, char* destination, size_t capacity)
{
    if (capacity == 0)
        return;

    // copyToUTF8 never cuts a character in two and always terminates.
    text.copyToUTF8 (destination, capacity);
}

/** Whether JUCE's reading of the text finds a value in it rather than falling back to zero or
    the first choice: one of the names of a choice, a number at the start of anything else (as
    the parameters' own texts begin). */
bool holdsAValue (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // A choice must match one of its names exactly, case included.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.contains (text);

    auto number = text.trimStart();

    // One sign and then one point may come before the digit: "-.5" passes, while "-inf" stops at
    // the i and is refused. Empty text yields a null character, which is no digit.
    if (number.startsWithChar ('-') || number.startsWithChar ('+'))
        number = number.substring (1);

    if (number.startsWithChar ('.'))
        number = number.substring (1);

    return juce::CharacterFunctions::isDigit (number[0]);
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor, const clap_host_t& hostIn) :
    host (hostIn),
    hostParams (hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS))
{
    // The callbacks use JUCE's parameter index directly as an index into entries. That holds as
    // long as each of the processor's parameters is a RangedAudioParameter; one skipped here would
    // shift those after it.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entries.push_back ({ ranged, idFor (ranged->getParameterID()) });

    // Listening starts once the table is complete, because a callback reads entries.
    for (auto& entry : entries)
        entry.parameter->addListener (this);
}

ClapParameters::~ClapParameters()
{
    // The parameters keep a plain pointer to this listener, so they must outlive this object and
    // let go of it here.
    for (auto& entry : entries)
        entry.parameter->removeListener (this);
}

clap_id ClapParameters::idFor (const juce::String& parameterId) noexcept
{
    // JUCE's VST3 wrapper: the ID's hash with the sign bit cleared (hosts that take parameter
    // IDs as signed numbers refuse negative ones).
    return (clap_id) parameterId.hashCode() & 0x7fffffffu;
}

const ClapParameters::Entry* ClapParameters::find (clap_id id) const noexcept
{
    for (auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

double ClapParameters::plainValue (const Entry& entry, double normalised) const noexcept
{
    return entry.parameter->convertFrom0to1 ((float) normalised);
}

bool ClapParameters::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    const auto& range = entry.parameter->getNormalisableRange();
    // Clearing leaves the cookie null and the module path empty; events are matched by ID alone.
    info = {};
    info.id = entry.id;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    if (entry.parameter->isDiscrete())
        info.flags |= CLAP_PARAM_IS_STEPPED;

    // getName limits characters but the field holds bytes, so a name with multi-byte characters
    // may still be cut by copyTruncated.
    copyTruncated (entry.parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    info.default_value = plainValue (entry, entry.parameter->getDefaultValue());
    return true;
}

bool ClapParameters::getValue (clap_id id, double& value) const
{
    const auto* entry = find (id);

    if (entry == nullptr)
        return false;

    value = plainValue (*entry, entry->parameter->getValue());
    return true;
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    // The conversion snaps to the parameter's range first, so a value outside it gets the text of
    // the nearest legal one.
    const auto normalised = entry->parameter->convertTo0to1 ((float) value);
    copyTruncated (entry->parameter->getText (normalised, vst3TextLength), display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || ! juce::CharPointer_UTF8::isValidString (display, CLAP_PATH_SIZE))
        return false;

    const auto text = juce::String::fromUTF8 (display);

    if (! holdsAValue (*entry->parameter, text))
        return false;

    const auto normalised = entry->parameter->getValueForText (text);

    if (! std::isfinite (normalised))
        return false;

    // A typed number may lie beyond the range; the clamp gives the host the nearest end instead.
    value = plainValue (*entry, juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

bool ClapParameters::isValueEvent (const clap_event_header_t& event) noexcept
{
    // The size check makes the cast in applyEvent valid: the full value event must be there before
    // its fields are read.
    return event.space_id == CLAP_CORE_EVENT_SPACE_ID && event.type == CLAP_EVENT_PARAM_VALUE &&
           event.size >= sizeof (clap_event_param_value_t);
}

bool ClapParameters::applyEvent (const clap_event_header_t& event) noexcept
{
    if (! isValueEvent (event))
        return false;

    const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
    const auto* entry = find (change.param_id);

    if (entry == nullptr || ! std::isfinite (change.value))
        return false;

    const auto& range = entry->parameter->getNormalisableRange();
    // Clamped as a double, before narrowing: a finite 1e300 would turn infinite as a float, but
    // here becomes the range's end.
    const auto plain = juce::jlimit ((double) range.start, (double) range.end, change.value);
    const auto normalised = entry->parameter->convertTo0to1 ((float) plain);

    // A repeated value notifies nobody, yet still returns true below, as an event that was
    // applied.
    if (entry->parameter->getValue() != normalised)
    {
        // The listeners run inside setValueNotifyingHost, on this thread. Storing the thread
        // rather than a plain flag lets a change the editor makes on another thread at the same
        // moment still be reported.
        applyingHostValue.store (std::this_thread::get_id());
        entry->parameter->setValueNotifyingHost (normalised);
        applyingHostValue.store ({});
    }

    return true;
}

bool ClapParameters::isEditorChange (int parameterIndex) const noexcept
{
    return reportingEditorChanges.load() && applyingHostValue.load() != std::this_thread::get_id() &&
           juce::isPositiveAndBelow (parameterIndex, (int) entries.size());
}

void ClapParameters::parameterValueChanged (int parameterIndex, float newValue)
{
    // JUCE reports the normalised value; the queue carries the plain one, ready to send.
    if (isEditorChange (parameterIndex))
        queueEditorChange (parameterIndex, CLAP_EVENT_PARAM_VALUE, plainValue (entries[(size_t) parameterIndex], newValue));
}

void ClapParameters::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (isEditorChange (parameterIndex))
        queueEditorChange (parameterIndex, gestureIsStarting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, 0.0);
}

void ClapParameters::queueEditorChange (int parameterIndex, uint16_t type, double value)
{
    // A full queue (a host that neither processes nor flushes) drops the change: the
    // processor has the value anyway, and the host reads it when it next asks.
    {
        // The slot is published when this scope is destroyed, so the braces must close before the
        // flush request. AbstractFifo keeps one slot free: of 512, at most 511 changes can wait.
        const auto scope = editorQueue.write (1);

        if (scope.blockSize1 != 1)
            return;

        editorChanges[(size_t) scope.startIndex1] = { type, entries[(size_t) parameterIndex].id, value };
    }

    // Once the change is in the queue: a host may flush at once.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapParameters::sendEditorChanges (const clap_output_events_t& out) noexcept
{
    const auto ready = editorQueue.getNumReady();
    const auto scope = editorQueue.read (ready);

    // The ready changes may wrap round the ring's end, giving two runs. With four ready from slot
    // 510, the first run is 510 and 511, the second 0 and 1; sending them in that order keeps a
    // gesture's begin, values and end in sequence.
    const auto send = [&] (int start, int length)
    {
        for (auto i = start; i < start + length; ++i)
        {
            const auto& change = editorChanges[(size_t) i];
            // Time 0 puts the change at the start of the block. The size stays 0 until the kind of
            // event, and so its structure, is known.
            const clap_event_header_t header { 0, 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };

            if (change.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                event.header = header;
                event.header.size = sizeof (event);
                event.param_id = change.id;
                // In CLAP, -1 matches any note, port, channel or key, so the value is the
                // parameter's own rather than one voice's.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = change.value;
                out.try_push (&out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event { header, change.id };
                event.header.size = sizeof (event);
                out.try_push (&out, &event.header);
            }
        }
    };

    send (scope.startIndex1, scope.blockSize1);
    send (scope.startIndex2, scope.blockSize2);
}

void ClapParameters::endStateLoad()
{
    // Values set since beginStateLoad were never queued, so the rescan is how the host learns of
    // them.
    reportingEditorChanges = true;

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
}
