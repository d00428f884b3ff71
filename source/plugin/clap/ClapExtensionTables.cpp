/*
 * Turns the host's C calls into calls on a ClapInstance, its parameters or its open editor.
 * pluginFor fills one instance's table and stores the instance in plugin_data, from which
 * instanceOf recovers it on later calls. The extension tables, which find looks up by ID, hold no
 * state and serve every instance alike. Calls that could throw go through guardedCall, directly or
 * by way of withParameters and withEditor, and then report failure.
 */
#include "ClapExtensionTables.h"
#include "ClapEditorHost.h"
#include "ClapInstance.h"

#include <clap/ext/latency.h>
#include <clap/ext/state.h>

#include <cstring>

namespace
{
ClapInstance& instanceOf (const clap_plugin_t* plugin) noexcept { return ClapInstance::of (plugin); }

// The port methods are noexcept themselves, so no guardedCall is needed here. The null test stands
// before the dereference because && stops at the first false.
const clap_plugin_audio_ports_t audioPorts {
    [] (const clap_plugin_t* plugin, bool isInput) { return instanceOf (plugin).audioPortCount (isInput); },
    [] (const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return info != nullptr && instanceOf (plugin).audioPortInfo (index, isInput, *info); },
};

// Selecting is the one call here that is not noexcept, hence its guard. The instance refuses it
// while active, since the layout is applied to the processor in activate.
const clap_plugin_audio_ports_config_t audioPortsConfig {
    [] (const clap_plugin_t* plugin) { return instanceOf (plugin).audioPortsConfigCount(); },
    [] (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config)
    { return config != nullptr && instanceOf (plugin).audioPortsConfig (index, *config); },
    [] (const clap_plugin_t* plugin, clap_id id)
    { return guardedCall (false, [&] { return instanceOf (plugin).selectAudioPortsConfig (id); }); },
};

/** Runs a call on the parameters; false before init, when there are none. */
template <typename Call>
bool withParameters (const clap_plugin_t* plugin, Call&& call) noexcept
{
    return guardedCall (false,
                        [&]
                        {
                            auto* parameters = instanceOf (plugin).getParameters();
                            // A false can mean no parameters yet, a refusal by the call itself or
                            // an exception; the host can't tell these apart.
                            return parameters != nullptr && call (*parameters);
                        });
}

const clap_plugin_params_t params {
    [] (const clap_plugin_t* plugin)
    {
        // Asked directly, as withParameters can only answer true or false and this entry returns a
        // number: 0 before init. The flush entry below also goes straight to the instance, which
        // is noexcept there and copes with null event lists and a call before init.
        const auto* parameters = instanceOf (plugin).getParameters();
        return parameters != nullptr ? parameters->count() : 0u;
    },
    [] (const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
    { return info != nullptr && withParameters (plugin, [&] (ClapParameters& parameters) { return parameters.getInfo (index, *info); }); },
    [] (const clap_plugin_t* plugin, clap_id id, double* value)
    { return value != nullptr && withParameters (plugin, [&] (ClapParameters& parameters) { return parameters.getValue (id, *value); }); },
    [] (const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size)
    { return withParameters (plugin, [&] (ClapParameters& parameters) { return parameters.valueToText (id, value, display, size); }); },
    [] (const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
    {
        return value != nullptr &&
               withParameters (plugin, [&] (ClapParameters& parameters) { return parameters.textToValue (id, display, *value); });
    },
    [] (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
    { instanceOf (plugin).flush (in, out); },
};

// An exception while saving or loading reaches the host as an ordinary failed save or load.
const clap_plugin_state_t state {
    [] (const clap_plugin_t* plugin, const clap_ostream_t* stream)
    { return stream != nullptr && guardedCall (false, [&] { return instanceOf (plugin).saveState (*stream); }); },
    [] (const clap_plugin_t* plugin, const clap_istream_t* stream)
    { return stream != nullptr && guardedCall (false, [&] { return instanceOf (plugin).loadState (*stream); }); },
};

const clap_plugin_latency_t latency { [] (const clap_plugin_t*) -> uint32_t { return 0; } };

// Reads an atomic, so no lock is needed on either thread. The value was rounded and clamped when
// it was stored: 2.5 seconds at 48000 Hz reads as 120000, and an endless tail as INT32_MAX, which
// CLAP takes as infinite.
const clap_plugin_tail_t tail { [] (const clap_plugin_t* plugin) { return instanceOf (plugin).tailSamples(); } };

/** Runs a call on the open editor; false without one, or off the host's main thread. */
template <typename Call>
bool withEditor (const clap_plugin_t* plugin, Call&& call) noexcept
{
    return guardedCall (false,
                        [&]
                        {
                            auto& instance = instanceOf (plugin);
                            auto* editor = instance.getEditor();
                            // Tested left to right: the call runs only with an editor present and
                            // on the main thread, so callers may use the reference without checks
                            // of their own.
                            return editor != nullptr && instance.isOnMainThread() && call (*editor);
                        });
}

// Create has to succeed before the entries that use withEditor do anything; until then, and again
// after destroy, they answer false.
const clap_plugin_gui_t gui {
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return ClapEditorHost::isApiSupported (api, isFloating); },
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        // Both results are written or neither is.
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* plugin, const char* api, bool isFloating)
    {
        // The API is tested first, so an unsupported request never touches the instance. A second
        // create with an editor still open is refused by createEditor.
        return ClapEditorHost::isApiSupported (api, isFloating) &&
               guardedCall (false, [&] { return instanceOf (plugin).isOnMainThread() && instanceOf (plugin).createEditor(); });
    },
    [] (const clap_plugin_t* plugin)
    {
        guardedCall (
            [&]
            {
                // Off the main thread the editor stays as it is. Without an editor this does
                // nothing, so a repeated destroy is harmless.
                if (instanceOf (plugin).isOnMainThread())
                    instanceOf (plugin).destroyEditor();
            });
    },
    [] (const clap_plugin_t* plugin, double scale)
    { return withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.setScale (scale); }); },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    {
        // getSize returns nothing, so the comma supplies the true that withEditor needs: the
        // answer says whether there was an editor to ask.
        return width != nullptr && height != nullptr &&
               withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.getSize (*width, *height), true; });
    },
    [] (const clap_plugin_t* plugin) { return withEditor (plugin, [] (ClapEditorHost& editor) { return editor.canResize(); }); },
    [] (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
    { return hints != nullptr && withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.getResizeHints (*hints); }); },
    [] (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    {
        // The host's proposed size is passed by reference, so the editor adjusts it in place.
        return width != nullptr && height != nullptr &&
               withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.adjustSize (*width, *height); });
    },
    [] (const clap_plugin_t* plugin, uint32_t width, uint32_t height)
    { return withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.setSize (width, height); }); },
    [] (const clap_plugin_t* plugin, const clap_window_t* window)
    { return window != nullptr && withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.setParent (*window); }); },
    // A floating window is not offered, so there is nothing to stay above.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* plugin) { return withEditor (plugin, [] (ClapEditorHost& editor) { return editor.show(); }); },
    [] (const clap_plugin_t* plugin) { return withEditor (plugin, [] (ClapEditorHost& editor) { return editor.hide(); }); },
};

// A timer call that arrives once the editor has gone finds none and is dropped. The true after the
// comma only satisfies withEditor; its result is ignored, as this entry returns nothing.
const clap_plugin_timer_support_t timerSupport {
    [] (const clap_plugin_t* plugin, clap_id timerId)
    { withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.onTimer (timerId), true; }); },
};

// The flags saying what the descriptor is ready for are not passed on; the editor learns only
// which descriptor it was.
const clap_plugin_posix_fd_support_t fdSupport {
    [] (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t)
    { withEditor (plugin, [&] (ClapEditorHost& editor) { return editor.onFd (fd), true; }); },
};

// Each extension has its own table type, so the pointer is untyped and the host casts it back by
// the ID it asked for. The compiler can't catch an ID paired with the wrong table.
struct Extension
{
    const char* id;
    const void* table;
};

// A table is offered only through its row here, so a new extension needs both.
const Extension extensions[] {
    { CLAP_EXT_AUDIO_PORTS, &audioPorts },
    { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig },
    { CLAP_EXT_PARAMS, &params },
    { CLAP_EXT_STATE, &state },
    { CLAP_EXT_LATENCY, &latency },
    { CLAP_EXT_TAIL, &tail },
    { CLAP_EXT_GUI, &gui },
    { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
    { CLAP_EXT_POSIX_FD_SUPPORT, &fdSupport },
};
} // namespace

const void* ClapExtensionTables::find (const char* id) noexcept
{
    // strcmp must not be given a null pointer.
    if (id == nullptr)
        return nullptr;

    for (const auto& extension : extensions)
        if (std::strcmp (extension.id, id) == 0)
            return extension.table;

    return nullptr;
}

// Called from ClapInstance's initialiser list, while the instance is still being built, so the
// pointer may only be stored here, not used. The instance keeps the returned copy as a member and
// gives the host that member's address.
clap_plugin_t ClapExtensionTables::pluginFor (const clap_plugin_descriptor_t& descriptor, ClapInstance* instance) noexcept
{
    clap_plugin_t plugin {};
    // Only the address is kept, so the descriptor has to outlive the plug-in.
    plugin.desc = &descriptor;
    plugin.plugin_data = instance;
    plugin.init = [] (const clap_plugin_t* self) { return guardedCall (false, [&] { return instanceOf (self).init(); }); };
    // Matches the new in the factory. The table self points to lies inside the instance, so it is
    // gone too once this returns.
    plugin.destroy = [] (const clap_plugin_t* self) { guardedCall ([&] { delete &instanceOf (self); }); };
    plugin.activate = [] (const clap_plugin_t* self, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return guardedCall (false, [&] { return instanceOf (self).activate (rate, minFrames, maxFrames); }); };
    plugin.deactivate = [] (const clap_plugin_t* self) { guardedCall ([&] { instanceOf (self).deactivate(); }); };
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    // reset and process are noexcept in the instance and run on the audio thread; they are called
    // without a guard.
    plugin.reset = [] (const clap_plugin_t* self) { instanceOf (self).reset(); };
    plugin.process = [] (const clap_plugin_t* self, const clap_process_t* process)
    { return process != nullptr ? instanceOf (self).process (*process) : CLAP_PROCESS_ERROR; };
    // The plug-in pointer is unused, so the answer is the same for every instance, even before
    // init.
    plugin.get_extension = [] (const clap_plugin_t*, const char* id) { return find (id); };
    plugin.on_main_thread = [] (const clap_plugin_t*) {};
    return plugin;
}
