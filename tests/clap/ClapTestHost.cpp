#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace ClapTestHost
{
Module::Module (const std::string& path)
{
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = dlerror();
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));

    if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (path.c_str()))
    {
        error = "no usable clap_entry";
        entry = nullptr;
        return;
    }

    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr)
        error = "no plug-in factory";
}

Module::~Module()
{
    if (entry != nullptr)
        entry->deinit();

    if (library != nullptr)
        dlclose (library);
}

namespace
{
struct InputEvents
{
    clap_input_events_t list;
    std::vector<clap_event_param_value_t> events;

    explicit InputEvents (const std::vector<ParameterChange>& changes)
    {
        for (const auto& change : changes)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), change.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = change.id;
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = change.value;
            events.push_back (event);
        }

        list.ctx = this;
        list.size = [] (const clap_input_events_t* self) { return (uint32_t) static_cast<InputEvents*> (self->ctx)->events.size(); };
        list.get = [] (const clap_input_events_t* self, uint32_t index) -> const clap_event_header_t*
        {
            auto& held = static_cast<InputEvents*> (self->ctx)->events;
            return index < held.size() ? &held[index].header : nullptr;
        };
    }
};

struct OutputEvents
{
    clap_output_events_t list;
    std::vector<SentEvent>& sent;

    explicit OutputEvents (std::vector<SentEvent>& sentIn) :
        sent (sentIn)
    {
        list.ctx = this;
        list.try_push = [] (const clap_output_events_t* self, const clap_event_header_t* event)
        {
            auto& into = static_cast<OutputEvents*> (self->ctx)->sent;

            if (event->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* value = reinterpret_cast<const clap_event_param_value_t*> (event);
                into.push_back ({ event->type, value->param_id, value->value });
            }
            else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                into.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id, 0.0 });
            }

            return true;
        };
    }
};
} // namespace

/** The host's extensions, each call passed to the Instance in host_data. */
struct Instance::HostSide
{
    static Instance& of (const clap_host_t* clapHost) { return *static_cast<Instance*> (clapHost->host_data); }

    static inline const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* clapHost) { return of (clapHost).isMainThread(); },
        [] (const clap_host_t* clapHost) { return std::this_thread::get_id() == of (clapHost).audioThread; },
    };

    static inline const clap_host_params_t params {
        [] (const clap_host_t* clapHost, clap_param_rescan_flags)
        {
            of (clapHost).checkMainThread ("params.rescan");
            ++of (clapHost).rescans;
        },
        [] (const clap_host_t* clapHost, clap_id, clap_param_clear_flags) { of (clapHost).checkMainThread ("params.clear"); },
        [] (const clap_host_t* clapHost)
        {
            if (std::this_thread::get_id() == of (clapHost).audioThread)
                of (clapHost).checkMainThread ("params.request_flush from the audio thread");

            ++of (clapHost).flushRequests;
        },
    };

    static inline const clap_host_tail_t tail { [] (const clap_host_t* clapHost)
                                                {
                                                    of (clapHost).checkAudioThread ("tail.changed");
                                                    ++of (clapHost).tailChanges;
                                                } };

    static inline const clap_host_state_t state { [] (const clap_host_t* clapHost)
                                                  { of (clapHost).checkMainThread ("state.mark_dirty"); } };

    static inline const clap_host_gui_t gui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* clapHost, uint32_t, uint32_t)
        {
            ++of (clapHost).resizeRequests;
            return true;
        },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t*) { return false; },
        [] (const clap_host_t* clapHost, bool) { of (clapHost).checkMainThread ("gui.closed"); },
    };

    static inline const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* clapHost, uint32_t, clap_id* id)
        {
            auto& self = of (clapHost);
            self.checkMainThread ("timer-support.register_timer");
            *id = self.nextTimer++;
            self.timers.push_back (*id);
            return true;
        },
        [] (const clap_host_t* clapHost, clap_id id)
        {
            auto& self = of (clapHost);
            self.checkMainThread ("timer-support.unregister_timer");
            const auto found = std::find (self.timers.begin(), self.timers.end(), id);

            if (found == self.timers.end())
                return false;

            self.timers.erase (found);
            return true;
        },
    };

    static inline const clap_host_posix_fd_support_t fdSupport {
        [] (const clap_host_t* clapHost, int fd, clap_posix_fd_flags_t)
        {
            auto& self = of (clapHost);
            self.checkMainThread ("posix-fd-support.register_fd");
            self.descriptors.push_back (fd);
            return true;
        },
        [] (const clap_host_t* clapHost, int, clap_posix_fd_flags_t)
        {
            of (clapHost).checkMainThread ("posix-fd-support.modify_fd");
            return true;
        },
        [] (const clap_host_t* clapHost, int fd)
        {
            auto& self = of (clapHost);
            self.checkMainThread ("posix-fd-support.unregister_fd");
            const auto found = std::find (self.descriptors.begin(), self.descriptors.end(), fd);

            if (found == self.descriptors.end())
                return false;

            self.descriptors.erase (found);
            return true;
        },
    };

    static const void* getExtension (const clap_host_t* clapHost, const char* id)
    {
        const auto& offers = of (clapHost).offers;

        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &threadCheck;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
            return &tail;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && offers.timerSupport)
            return &timerSupport;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && offers.fdSupport)
            return &fdSupport;

        return nullptr;
    }
};

Instance::Instance (const Module& module, const char* pluginId, Offers offersIn) :
    offers (offersIn)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Vendrill test host";
    host.vendor = "Ostrelle Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = offers.extensions ? HostSide::getExtension : nullptr;
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};

    if (! module.isLoaded())
        return;

    plugin = module.factory->create_plugin (module.factory, &host, pluginId);

    if (plugin != nullptr && offers.initialise && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Instance::~Instance()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);
}

void Instance::checkMainThread (const char* call)
{
    if (! isMainThread())
    {
        const std::lock_guard<std::mutex> lock (violationsLock);
        violations.push_back (std::string (call) + " off the main thread");
    }
}

void Instance::checkAudioThread (const char* call)
{
    if (std::this_thread::get_id() != audioThread)
    {
        const std::lock_guard<std::mutex> lock (violationsLock);
        violations.push_back (std::string (call) + " off the audio thread");
    }
}

std::vector<std::string> Instance::threadViolations() const
{
    const std::lock_guard<std::mutex> lock (violationsLock);
    return violations;
}

clap_process_status Instance::process (float* const* inputs, float* const* outputs, uint32_t numChannels, uint32_t numFrames,
                                       const std::vector<ParameterChange>& changes)
{
    InputEvents in (changes);
    OutputEvents out (sent);
    clap_audio_buffer_t input { const_cast<float**> (inputs), nullptr, numChannels, 0, 0 };
    clap_audio_buffer_t output { const_cast<float**> (outputs), nullptr, numChannels, 0, 0 };
    clap_process_t process {};
    process.steady_time = -1;
    process.frames_count = numFrames;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &in.list;
    process.out_events = &out.list;
    return plugin->process (plugin, &process);
}

void Instance::flush (const std::vector<ParameterChange>& changes)
{
    InputEvents in (changes);
    OutputEvents out (sent);
    extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->flush (plugin, &in.list, &out.list);
}

double Instance::value (clap_id id) const
{
    double result = -1.0;
    extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_value (plugin, id, &result);
    return result;
}

std::string Instance::text (clap_id id, double value) const
{
    char display[CLAP_NAME_SIZE] = {};

    if (! extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->value_to_text (plugin, id, value, display, sizeof (display)))
        return "(refused)";

    return display;
}

bool Instance::saveState (std::vector<uint8_t>& state) const
{
    state.clear();
    clap_ostream_t stream { &state,
                            [] (const clap_ostream_t* self, const void* buffer, uint64_t size) -> int64_t
                            {
                                auto& into = *static_cast<std::vector<uint8_t>*> (self->ctx);
                                // A host's stream may take less than it is offered.
                                const auto taken = std::min<uint64_t> (size, 100);
                                into.insert (into.end(), static_cast<const uint8_t*> (buffer),
                                             static_cast<const uint8_t*> (buffer) + taken);
                                return (int64_t) taken;
                            } };
    return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (plugin, &stream);
}

bool Instance::loadState (const std::vector<uint8_t>& state, size_t chunkSize, long long failAfter) const
{
    struct Reader
    {
        const std::vector<uint8_t>& state;
        size_t chunkSize;
        long long failAfter;
        size_t position = 0;
    } reader { state, chunkSize, failAfter };

    clap_istream_t stream {
        &reader,
        [] (const clap_istream_t* self, void* buffer, uint64_t size) -> int64_t
        {
            auto& from = *static_cast<Reader*> (self->ctx);

            if (from.failAfter >= 0 && (long long) from.position >= from.failAfter)
                return -1;

            const auto taken = std::min<uint64_t> ({ size, (uint64_t) from.chunkSize, from.state.size() - from.position });
            std::memcpy (buffer, from.state.data() + from.position, taken);
            from.position += taken;
            return (int64_t) taken;
        }
    };
    return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (plugin, &stream);
}

void Instance::runTimersAndDescriptors (int pollMs)
{
    if (const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
        for (const auto timer : std::vector<clap_id> (timers))
            timerSupport->on_timer (plugin, timer);

    const auto* fdSupport = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    std::vector<pollfd> ready;

    for (const auto fd : descriptors)
        ready.push_back ({ fd, POLLIN, 0 });

    if (fdSupport == nullptr || ready.empty() || poll (ready.data(), ready.size(), pollMs) <= 0)
        return;

    for (const auto& descriptor : ready)
        if ((descriptor.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            fdSupport->on_fd (plugin, descriptor.fd, CLAP_POSIX_FD_READ);
}
} // namespace ClapTestHost
