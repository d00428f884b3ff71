#pragma once

#include "ClapOwnDeclarations.h"

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace juce
{
class HostDrivenEventLoop;
}

/** The editor of one CLAP instance, embedded in the host's X11 window.

    Threads: every call comes on the host's main thread, as CLAP's gui, timer-support and
    posix-fd-support extensions require. Where the host offers timer-support, the host's main
    thread becomes JUCE's message thread while an editor is open, as under JUCE's LV2 and
    VST3 wrappers: the host's timer dispatches JUCE's pending messages and, where the host
    also offers posix-fd-support, JUCE's file descriptors (the X connection, its message
    queue) are watched by the host's loop. Otherwise JUCE's own message thread runs on, and
    each call here holds a MessageManagerLock while it touches components. */
class ClapEditorHost : private juce::ComponentListener
{
public:
    ClapEditorHost (juce::AudioProcessor& processor, const clap_host_t& host);
    ~ClapEditorHost() override;

    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    bool setScale (double scale);
    void getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints_t& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& parent);
    bool show();
    bool hide();

    /** The host's timer: JUCE's pending messages are dispatched. */
    void onTimer (clap_id timerId);

    /** A descriptor of JUCE's is ready: its callback runs. */
    void onFd (int fd);

    /** How often the host's timer dispatches JUCE's messages (about 60 times a second). */
    static constexpr uint32_t timerPeriodMs = 16;

private:
    class FdRegistration;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void fitWindowToEditor();

    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;

    /** Held while the host's timer drives JUCE's messages; JUCE's own message thread is
        stopped until the last of these goes. */
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostDrivenLoop;
    std::unique_ptr<FdRegistration> fdRegistration;

    /** The component in the host's window, holding the editor at its scale. */
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    /** True while the window follows a size the host set, so it is not asked back. */
    bool resizingForHost = false;
};
