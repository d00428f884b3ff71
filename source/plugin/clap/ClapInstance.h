#pragma once

#include "ClapOwnDeclarations.h"
#include "ClapParameters.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin.h>
#include <clap/stream.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class ClapEditorHost;

namespace juce
{
class MessageThread;
}

/** Calls into the plug-in from a host return what the call returns or, if it throws, the
    failure value: nothing is thrown across the host boundary. */
template <typename Result, typename Call>
Result guardedCall (Result onFailure, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return onFailure;
    }
}

/** The same for a call that returns nothing. */
template <typename Call>
void guardedCall (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}

/** One CLAP instance of Vendrill: the plug-in object a host created through the factory,
    wrapping one PluginAudioProcessor.

    Threads, as CLAP names them: construction (the factory), init, destroy, activate,
    deactivate, the port, latency and state calls and everything of the editor run on the
    host's main thread; reset and process (and start_processing and stop_processing, which
    have nothing to do) on its audio thread, and only while active; the tail may be asked on either. JUCE's message thread is
    JUCE's own background thread until an editor is driven by the host's timers, which makes
    the host's main thread JUCE's message thread (ClapEditorHost); main-thread work that JUCE's
    message thread could meet (state, the editor, destruction) holds a MessageManagerLock,
    which costs nothing on the message thread itself. */
class ClapInstance
{
public:
    ClapInstance (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~ClapInstance();

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
    static ClapInstance& of (const clap_plugin_t* plugin) noexcept { return *static_cast<ClapInstance*> (plugin->plugin_data); }

    /** Main thread, once: a second init, or one off the main thread, is refused. */
    bool init();

    /** False until init succeeded: every call before it is refused. Any thread. */
    bool isInitialised() const noexcept { return parameters != nullptr; }

    /** Whether the calling thread is the host's main thread, as its clap.thread-check says;
        true where the host offers no such check. A main-thread call made on another thread
        is refused: it would wait for JUCE's message thread, which may be the host's main
        thread, waiting in turn for the caller. */
    bool isOnMainThread() const noexcept;

    /** params.flush, on the audio thread while active and on the main thread otherwise: the
        values applied at once, the editor's changes sent and a changed tail recomputed. */
    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset() noexcept;
    clap_process_status process (const clap_process_t& process) noexcept;

    uint32_t audioPortCount (bool isInput) const noexcept;
    bool audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const noexcept;
    uint32_t audioPortsConfigCount() const noexcept;
    bool audioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const noexcept;
    bool selectAudioPortsConfig (clap_id id);

    /** The processor's tail, as JUCE's wrappers report getTailLengthSeconds, in samples. */
    uint32_t tailSamples() const noexcept { return tail.load (std::memory_order_relaxed); }

    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    /** The largest state this reads: what the processor writes is a few hundred bytes. */
    static constexpr int64_t largestState = 1 << 20;

    /** The longest block a host may announce: larger ones are refused at activation. */
    static constexpr uint32_t longestBlock = 1 << 20;

    /** Null before init. */
    ClapParameters* getParameters() noexcept { return parameters.get(); }
    ClapEditorHost* getEditor() noexcept { return editor.get(); }
    bool createEditor();
    void destroyEditor();

private:
    /** Audio thread: the scratch copy of the inputs, processed in slices between events. */
    bool copyInputs (const clap_process_t& process) noexcept;
    void processSlice (uint32_t start, uint32_t end) noexcept;
    void copyOutputs (const clap_process_t& process) noexcept;
    /** True if the tail changed; the host is told from the audio thread alone, as CLAP wants. */
    bool updateTail() noexcept;
    /** Audio thread: tells the host of a tail change made since it last heard. */
    void tellHostOfTailChange() noexcept;
    /** The thread check's answer; without one, whether the instance is active (a flush while
        active comes on the audio thread). */
    bool isOnAudioThread() const noexcept;

    const clap_host_t& host;
    const clap_host_tail_t* hostTail = nullptr;
    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    clap_plugin_t plugin;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
#if JUCE_LINUX || JUCE_BSD
    /** JUCE's message thread of its plug-in wrappers, shared by every instance; it runs
        while no editor is driven by the host (see ClapEditorHost). */
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditorHost> editor;

    /** The selected layout: 2 (stereo, the default) or 1 (mono). Main thread, while inactive. */
    int numChannels = 2;
    double rate = 0.0;
    uint32_t blockCapacity = 0;
    bool active = false;

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer noMidi;
    std::atomic<uint32_t> tail { 0 };
    /** Set where the tail changed outside a block's processing (a state load, a flush on the
        main thread); the audio thread tells the host. */
    std::atomic<bool> tailChangePending { false };
};
