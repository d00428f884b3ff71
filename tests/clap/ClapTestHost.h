#pragma once

#include "plugin/clap/ClapOwnDeclarations.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A small CLAP host for the tests: loads a built .clap as a DAW does (dlopen, clap_entry,
    its factory) and drives instances of it, checking the threads the plug-in calls it on.
    Knows nothing of JUCE or of the plug-in's code. */
namespace ClapTestHost
{
/** A loaded .clap: its entry initialised and its factory found; deinitialised and unloaded
    when it goes. */
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();

    bool isLoaded() const noexcept { return factory != nullptr; }
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;

private:
    void* library = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
};

#if defined(VENDRILL_BUILT_CLAP)
/** The CLAP plug-in this build produced, loaded once for the program. */
inline const Module& builtModule()
{
    static const Module module (VENDRILL_BUILT_CLAP);
    return module;
}
#endif

/** The ID Vendrill's factory makes instances for. */
constexpr const char* vendrillId = "com.ostrelle.vendrill";

/** What the host offers a plug-in: each can be left out, as some hosts do. */
struct Offers
{
    bool timerSupport = true;
    bool fdSupport = true;
    /** False: the host's get_extension is missing, so it offers nothing. */
    bool extensions = true;
    /** False: the instance is created and never initialised. */
    bool initialise = true;
};

/** One parameter event for process or flush. */
struct ParameterChange
{
    uint32_t time;
    clap_id id;
    double value;
};

/** An event the plug-in sent back: a value or a gesture. */
struct SentEvent
{
    uint16_t type;
    clap_id id;
    double value;
};

/** An instance of the module's plug-in with the host side it calls: created and initialised
    on the thread that makes it (the main thread), destroyed when it goes. */
class Instance
{
public:
    Instance (const Module& module, const char* pluginId, Offers offers = {});
    ~Instance();

    bool isCreated() const noexcept { return plugin != nullptr; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    /** Audio thread: marks the calling thread as the audio thread from now on. */
    void becomeAudioThread() { audioThread = std::this_thread::get_id(); }

    /** One block through the plug-in's process: numChannels input and output channels (the
        same pointers when inPlace), with the changes as input events; the plug-in's own
        events land in sent. */
    clap_process_status process (float* const* inputs, float* const* outputs, uint32_t numChannels, uint32_t numFrames,
                                 const std::vector<ParameterChange>& changes = {});

    /** params.flush with the changes; the plug-in's own events land in sent. */
    void flush (const std::vector<ParameterChange>& changes = {});

    double value (clap_id id) const;
    std::string text (clap_id id, double value) const;

    /** The plug-in's state, or false if it refused to save. */
    bool saveState (std::vector<uint8_t>& state) const;

    /** Loads a state handed over in chunks of at most chunkSize bytes; failAfter, when not
        negative, makes the stream report an error once that many bytes were read. */
    bool loadState (const std::vector<uint8_t>& state, size_t chunkSize = 1 << 16, long long failAfter = -1) const;

    /** Main thread: runs the plug-in's timers once and its descriptors that are ready. */
    void runTimersAndDescriptors (int pollMs = 0);

    const clap_plugin_t* plugin = nullptr;
    std::vector<SentEvent> sent;

    /** What the plug-in asked of the host, each counted. */
    std::atomic<int> flushRequests { 0 }, rescans { 0 }, tailChanges { 0 }, resizeRequests { 0 };
    std::vector<clap_id> timers;
    std::vector<int> descriptors;

    /** Host calls made on a thread CLAP does not allow for them, each described. */
    std::vector<std::string> threadViolations() const;

private:
    struct HostSide;
    void checkMainThread (const char* call);
    void checkAudioThread (const char* call);
    bool isMainThread() const { return std::this_thread::get_id() == mainThread; }

    clap_host_t host {};
    Offers offers;
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id audioThread;
    clap_id nextTimer = 1;
    mutable std::mutex violationsLock;
    std::vector<std::string> violations;
};
} // namespace ClapTestHost
