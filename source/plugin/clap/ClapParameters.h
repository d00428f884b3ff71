#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

/** The processor's parameters as a CLAP host sees them: in the processor's order, with the IDs
    JUCE's VST3 wrapper gives them (the parameter ID's hash), plain values in the parameters'
    own ranges and the texts the VST3 shows.

    Threads: the descriptions and texts are read on the host's main thread; applyEvent runs on
    the audio thread, or on the main thread in a flush while inactive; sendEditorChanges on the
    thread that processes or flushes. A host's value is set as JUCE's VST3 wrapper sets it
    (setValueNotifyingHost, so the processor and the editor's controls hear of it) on the
    thread that applies it, and is not reported back. The editor's gestures and values arrive
    on the message thread and reach the audio side through a lock-free queue. */
class ClapParameters : private juce::AudioProcessorParameter::Listener
{
public:
    ClapParameters (juce::AudioProcessor& processor, const clap_host_t& host);
    ~ClapParameters() override;

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    /** Whether the event is a host's parameter value, the one kind this applies. */
    static bool isValueEvent (const clap_event_header_t& event) noexcept;

    /** Applies a host's parameter value event; other events are left alone. True if a value
        was applied. Allocates nothing; a changed value takes the two uncontended locks of
        JUCE's listener lists, as under JUCE's VST3 wrapper. */
    bool applyEvent (const clap_event_header_t& event) noexcept;

    /** Moves the editor's gestures and values, in the order made, to the host's output list. */
    void sendEditorChanges (const clap_output_events_t& out) noexcept;

    /** Main thread: a state load sets every parameter; the host reads the values again (its
        rescan) instead of hearing each as if the user had moved it. */
    void beginStateLoad() noexcept { reportingEditorChanges = false; }
    void endStateLoad();

    /** The host's ID of the parameter with that JUCE ID, as the VST3 wrapper makes it. */
    static clap_id idFor (const juce::String& parameterId) noexcept;

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        clap_id id;
    };

    /** One event the editor made, waiting for the audio side. */
    struct EditorChange
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    const Entry* find (clap_id id) const noexcept;
    double plainValue (const Entry& entry, double normalised) const noexcept;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    bool isEditorChange (int parameterIndex) const noexcept;
    void queueEditorChange (int parameterIndex, uint16_t type, double value);

    const clap_host_t& host;
    const clap_host_params_t* hostParams = nullptr;
    std::vector<Entry> entries;

    /** The thread applying a host's value at the moment, whose notifications are the host's
        own; none otherwise. */
    std::atomic<std::thread::id> applyingHostValue {};

    /** False during a state load, whose values the host reads again. Main thread. */
    std::atomic<bool> reportingEditorChanges { true };

    static constexpr int queueSize = 512;
    juce::AbstractFifo editorQueue { queueSize };
    std::array<EditorChange, queueSize> editorChanges {};
};
