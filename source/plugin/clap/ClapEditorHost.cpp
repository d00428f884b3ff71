// Embeds a processor's JUCE editor in an X11 window supplied by a CLAP host. Where the host offers
// timers, its timer and file descriptor callbacks drive JUCE's event loop; otherwise JUCE's own
// message thread runs, which is why calls here take the message lock. A plain component, window,
// wraps the editor and has its size as drawn, and the host's sizes refer to that window. Size
// changes that start in the editor are passed to the host, while resizingForHost marks those the
// host began so that they are not sent back.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapEditorHost.h"
#include "ClapHostExtension.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cmath>
#include <cstring>

/** JUCE's file descriptors registered with the host's posix-fd-support, kept in step as JUCE
    adds and removes them (the X connection opens with the first window). Main thread. */
class ClapEditorHost::FdRegistration : private juce::LinuxEventLoopInternal::Listener
{
public:
    FdRegistration (const clap_host_t& hostIn, const clap_host_posix_fd_support_t& fdsIn) :
        host (hostIn),
        fds (fdsIn)
    {
        // Listening starts before the first registration, so that no later change of descriptors
        // is missed.
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerAll();
    }

    ~FdRegistration() override
    {
        // Listening ends first, so that no callback can register descriptors again after they have
        // been removed.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterAll();
    }

private:
    void fdCallbacksChanged() override
    {
        // The callback does not say what changed, so the whole set is replaced; registered still
        // lists the old one.
        unregisterAll();
        registerAll();
    }

    void registerAll()
    {
        // Only descriptors the host accepted are recorded, so unregisterAll never removes one it
        // refused.
        for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (fds.register_fd (&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                registered.push_back (fd);
    }

    void unregisterAll()
    {
        for (auto fd : registered)
            fds.unregister_fd (&host, fd);

        registered.clear();
    }

    // Both are references, so the host and its extension must outlive this object.
    const clap_host_t& host;
    const clap_host_posix_fd_support_t& fds;
    std::vector<int> registered;
};

ClapEditorHost::ClapEditorHost (juce::AudioProcessor& processor, const clap_host_t& hostIn) :
    host (hostIn),
    hostGui (hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI)),
    hostTimers (hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT))
{
    // A refused registration clears timerId, because the id decides below whether the host drives
    // the loop, and in the destructor whether there is a timer to remove.
    if (hostTimers != nullptr && hostTimers->register_timer != nullptr && hostTimers->unregister_timer != nullptr &&
        ! hostTimers->register_timer (&host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    if (timerId != CLAP_INVALID_ID)
    {
        // Stops JUCE's own message thread and makes this, the host's main thread, JUCE's.
        hostDrivenLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();

        // Descriptor support is an extra on top of the timer: without it, events wait for the next
        // onTimer call.
        const auto* fds = hostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);

        if (fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr)
            fdRegistration = std::make_unique<FdRegistration> (host, *fds);
    }

    const juce::MessageManagerLock lock;
    window = std::make_unique<juce::Component>();
    window->setOpaque (true);
    editor.reset (processor.createEditorIfNeeded());

    // window already exists at this point, so getSize, show and hide work even for a processor
    // without an editor.
    if (editor == nullptr)
        return;

    window->addAndMakeVisible (*editor);
    fitWindowToEditor();
    // Added last, so that the initial sizing does not reach the host as a resize request.
    editor->addComponentListener (this);
}

ClapEditorHost::~ClapEditorHost()
{
    {
        // The lock is confined to this block, so it is released before JUCE's own message thread
        // may start again below. The editor goes before the window that is its parent.
        const juce::MessageManagerLock lock;

        if (editor != nullptr)
            editor->removeComponentListener (this);

        editor.reset();
        window.reset();
    }

    // Kept until the editor and window are gone, so that descriptor changes during their deletion
    // still reach the host.
    fdRegistration.reset();

    if (timerId != CLAP_INVALID_ID)
        hostTimers->unregister_timer (&host, timerId);

    // The last editor driven by a host starts JUCE's own message thread again.
    hostDrivenLoop.reset();
}

bool ClapEditorHost::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

void ClapEditorHost::fitWindowToEditor()
{
    // The window is the editor's size as drawn, its scale included.
    const auto drawn = window->getLocalArea (editor.get(), editor->getLocalBounds());
    // An editor of 580 × 520 drawn at a scale of 1.5 gives a window of 870 × 780.
    window->setSize (drawn.getWidth(), drawn.getHeight());
}

void ClapEditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    fitWindowToEditor();

    // Without the flag, a setSize from the host would be answered with a request for the size it
    // had just set.
    if (! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&host, (uint32_t) window->getWidth(), (uint32_t) window->getHeight());
}

bool ClapEditorHost::setScale (double scale)
{
    // An X11 window's sizes are in the screen's pixels: the host's scale is the editor's.
    if (editor == nullptr || ! std::isfinite (scale) || scale < 0.25 || scale > 8.0)
        return false;

    const juce::MessageManagerLock lock;
    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    editor->setScaleFactor ((float) scale);
    // A scale changes the size as drawn but not necessarily the editor's own bounds, so the window
    // is fitted here and not left to the resize callback.
    fitWindowToEditor();
    return true;
}

void ClapEditorHost::getSize (uint32_t& width, uint32_t& height) const
{
    const juce::MessageManagerLock lock;
    width = (uint32_t) window->getWidth();
    height = (uint32_t) window->getHeight();
}

// True implies that there is an editor; adjustSize and setSize rely on this when they use it
// unchecked.
bool ClapEditorHost::canResize() const { return editor != nullptr && editor->isResizable(); }

bool ClapEditorHost::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    // Hosts ask whether or not the editor resizes (Qtractor complains of an editor that gives
    // no hints), so the hints are given for a fixed size too.
    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = canResize();

    if (const auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
        canResize() && constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
    {
        hints.preserve_aspect_ratio = true;
        // The hints take whole numbers, so the current size stands for the ratio, for example 580
        // to 520.
        hints.aspect_ratio_width = (uint32_t) editor->getWidth();
        hints.aspect_ratio_height = (uint32_t) editor->getHeight();
    }

    return true;
}

bool ClapEditorHost::adjustSize (uint32_t& width, uint32_t& height) const
{
    // An editor of fixed size answers any proposal with its current size.
    if (! canResize())
    {
        getSize (width, height);
        return true;
    }

    const juce::MessageManagerLock lock;
    // Editor units per window pixel. With an editor 580 wide in a window of 870 this is 2/3, so a
    // proposed 1740 × 1560 becomes 1160 × 1040 for the constrainer and is converted back
    // afterwards.
    const auto scale = window->getWidth() > 0 ? (double) editor->getWidth() / window->getWidth() : 1.0;
    auto bounds = juce::Rectangle<int> ((int) std::lround (width * scale), (int) std::lround (height * scale));

    // The flags describe a drag of the bottom and right edges, so the constrainer adjusts the size
    // and leaves the top left corner in place.
    if (auto* constrainer = editor->getConstrainer())
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);

    const auto drawn = window->getLocalArea (editor.get(), bounds.withZeroOrigin());
    width = (uint32_t) drawn.getWidth();
    height = (uint32_t) drawn.getHeight();
    return true;
}

bool ClapEditorHost::setSize (uint32_t width, uint32_t height)
{
    uint32_t allowedWidth = width, allowedHeight = height;
    adjustSize (allowedWidth, allowedHeight);

    // A size is accepted exactly or not at all; a host finds an acceptable one through adjustSize.
    // For a fixed editor that is just its current size, which then needs no further work.
    if (allowedWidth != width || allowedHeight != height)
        return false;

    if (! canResize())
        return true;

    const juce::MessageManagerLock lock;
    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    const auto scale = (double) editor->getWidth() / juce::jmax (1, window->getWidth());
    // The editor's resize calls componentMovedOrResized before setSize returns, which fits the
    // window while the flag still holds back the request.
    editor->setSize ((int) std::lround (width * scale), (int) std::lround (height * scale));
    return true;
}

bool ClapEditorHost::setParent (const clap_window_t& parent)
{
    if (editor == nullptr || parent.api == nullptr || std::strcmp (parent.api, CLAP_WINDOW_API_X11) != 0 || parent.x11 == 0)
        return false;

    const juce::MessageManagerLock lock;
    window->setVisible (false);
    // Taking the window off the desktop first lets a repeated call move it to another parent.
    window->removeFromDesktop();
    window->addToDesktop (0, reinterpret_cast<void*> (parent.x11));
    window->setVisible (true);
    return window->isOnDesktop();
}

bool ClapEditorHost::show()
{
    const juce::MessageManagerLock lock;
    window->setVisible (true);
    // False until setParent has given the window a native peer.
    return window->isOnDesktop();
}

bool ClapEditorHost::hide()
{
    const juce::MessageManagerLock lock;
    // The native window is kept, so show can bring it back without another setParent.
    window->setVisible (false);
    return true;
}

void ClapEditorHost::onTimer (clap_id id)
{
    if (id == timerId && hostDrivenLoop != nullptr)
        (*hostDrivenLoop)->processPendingEvents();
}

void ClapEditorHost::onFd (int fd)
{
    // Without a host-driven loop, JUCE's own message thread serves the descriptors.
    if (hostDrivenLoop != nullptr)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}
