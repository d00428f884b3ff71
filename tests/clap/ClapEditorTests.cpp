#include "clap/ClapTestHost.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

// The built Vendrill.clap's editor in a window of the tests' own CLAP host on a virtual
// display, as a DAW embeds it: with the host's timers and descriptors driving JUCE's messages,
// with its timers alone, and with neither (JUCE's own message thread).
namespace
{
using ClapTestHost::builtModule;
using ClapTestHost::Instance;
using ClapTestHost::Module;
using ClapTestHost::Offers;
using ClapTestHost::vendrillId;

/** Reports an X error and goes on, as hosts' toolkits do (Xlib's own handler ends the
    process). With no window manager on the virtual display, JUCE sets window-manager
    properties whose atoms do not exist there, which the server answers with BadAtom. */
int reportXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::cerr << "X error: " << text << " (request " << (int) event->request_code << ")" << std::endl;
    return 0;
}

/** The host's own X connection and the window it embeds the editor in, at the screen's corner. */
class HostWindow
{
public:
    HostWindow()
    {
        XSetErrorHandler (reportXError);
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 700, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    /** The windows the plug-in put in the host's window. */
    std::vector<Window> children() const
    {
        XSync (display, False);
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;

        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0)
            result.assign (list, list + count);

        if (list != nullptr)
            XFree (list);

        return result;
    }

    XWindowAttributes attributesOf (Window child) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, child, &attributes);
        return attributes;
    }

    /** What the X server shows of a window, as JUCE's image type. */
    juce::Image pictureOf (Window child, int width, int height) const
    {
        juce::Image picture (juce::Image::RGB, width, height, true);
        auto* shown = XGetImage (display, child, 0, 0, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

        if (shown == nullptr)
            return {};

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel (shown, x, y);
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
            }

        XDestroyImage (shown);
        return picture;
    }

    clap_window_t clapWindow() const
    {
        clap_window_t result {};
        result.api = CLAP_WINDOW_API_X11;
        result.x11 = window;
        return result;
    }

    Display* display = nullptr;
    Window window = 0;
};

/** The host's main loop for a while: its timers and ready descriptors, or, where it offers
    neither, only time for JUCE's own message thread. */
void runHostLoop (Instance& instance, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (std::chrono::steady_clock::now() < end)
    {
        instance.runTimersAndDescriptors (5);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

/** The host's loop until the condition holds, at most ms; whether it came to hold. The X
    server sees a plug-in's requests once its X connection is flushed, a moment later. */
template <typename Condition>
bool runHostLoopUntil (Instance& instance, Condition&& condition, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        runHostLoop (instance, 10);
    }

    return true;
}

/** Runs xdotool with the arguments while the host's loop runs; its exit status. */
int xdotool (Instance& instance, std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), VENDRILL_XDOTOOL);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    while (waitpid (pid, &status, WNOHANG) == 0)
        runHostLoop (instance, 10);

    runHostLoop (instance, 200);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

const clap_plugin_gui_t& guiOf (const Instance& instance) { return *instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI); }

/** Creates the editor in the host's window and shows it, as hosts do. */
void openEditor (Instance& instance, const HostWindow& host)
{
    const auto& gui = guiOf (instance);
    ASSERT_TRUE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false));
    const auto window = host.clapWindow();
    ASSERT_TRUE (gui.set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui.show (instance.plugin));
}

struct HostKind
{
    const char* name;
    Offers offers;
};

class ClapEditor : public testing::TestWithParam<HostKind>
{
};

std::string hostKindName (const testing::TestParamInfo<HostKind>& info) { return info.param.name; }
} // namespace

TEST_P (ClapEditor, OpensInTheHostsWindowAtItsSizeShowsHidesAndGoes)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    Instance instance (builtModule(), vendrillId, GetParam().offers);
    ASSERT_TRUE (instance.isCreated());
    const auto& gui = guiOf (instance);

    EXPECT_TRUE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, true)) << "embedded only";
    EXPECT_FALSE (gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui.create (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));

    // Destroyed before it had a window, then made again.
    ASSERT_TRUE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false));
    gui.destroy (instance.plugin);
    EXPECT_FALSE (gui.show (instance.plugin)) << "no editor to show";

    openEditor (instance, host);
    EXPECT_FALSE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
    uint32_t width = 0, height = 0;
    EXPECT_TRUE (gui.get_size (instance.plugin, &width, &height));
    EXPECT_EQ (width, 580u);
    EXPECT_EQ (height, 520u);
    EXPECT_FALSE (gui.can_resize (instance.plugin));
    clap_gui_resize_hints_t hints { true, true, true, 1, 1 };
    EXPECT_TRUE (gui.get_resize_hints (instance.plugin, &hints)) << "hints for a fixed size too";
    EXPECT_FALSE (hints.can_resize_horizontally || hints.can_resize_vertically || hints.preserve_aspect_ratio);
    ASSERT_TRUE (runHostLoopUntil (instance, [&] { return host.children().size() == 1; })) << "the editor's window, inside the host's";
    const auto children = host.children();
    ASSERT_TRUE (runHostLoopUntil (instance, [&] { return host.attributesOf (children[0]).map_state == IsViewable; }));
    const auto attributes = host.attributesOf (children[0]);
    EXPECT_EQ (attributes.width, 580);
    EXPECT_EQ (attributes.height, 520);

    EXPECT_EQ (instance.timers.size(), GetParam().offers.timerSupport ? 1u : 0u);
    EXPECT_EQ (! instance.descriptors.empty(), GetParam().offers.timerSupport && GetParam().offers.fdSupport)
        << "JUCE's descriptors are watched by the host's loop where it offers one";

    EXPECT_TRUE (gui.hide (instance.plugin));
    EXPECT_TRUE (runHostLoopUntil (instance, [&] { return host.attributesOf (children[0]).map_state == IsUnmapped; })) << "hidden";
    EXPECT_TRUE (gui.show (instance.plugin));
    EXPECT_TRUE (runHostLoopUntil (instance, [&] { return host.attributesOf (children[0]).map_state == IsViewable; })) << "shown again";

    gui.destroy (instance.plugin);
    EXPECT_TRUE (runHostLoopUntil (instance, [&] { return host.children().empty(); })) << "the editor's window is gone with it";
    EXPECT_TRUE (instance.timers.empty());
    EXPECT_TRUE (instance.descriptors.empty());
    EXPECT_TRUE (instance.threadViolations().empty()) << instance.threadViolations().front();
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClapEditor,
                          testing::Values (HostKind { "TimersAndDescriptors", { true, true } }, HostKind { "TimersOnly", { true, false } },
                                           HostKind { "NeitherJucesOwnThread", { false, false } }),
                          hostKindName);

/** The share of pixels whose colour differs by more than a little in any channel. */
double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            if (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24 ||
                std::abs (p.getBlue() - q.getBlue()) > 24)
                ++different;
        }

    return (double) different / (a.getWidth() * a.getHeight());
}

/** What the host's window shows is the editor's own picture: the same editor drawn in this
    process, off screen, differs in no more than a few pixels (the update notice may be at
    another step). A black or empty window differs almost everywhere. */
TEST (ClapEditorPicture, TheHostsWindowShowsTheEditorsPicture)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    Instance instance (builtModule(), vendrillId);
    openEditor (instance, host);
    ASSERT_TRUE (runHostLoopUntil (instance, [&] { return host.children().size() == 1; }));
    runHostLoop (instance, 1000);
    const auto shown = host.pictureOf (host.children()[0], 580, 520);
    ASSERT_TRUE (shown.isValid());

    PluginAudioProcessor reference;
    std::unique_ptr<juce::AudioProcessorEditor> editor (reference.createEditorIfNeeded());
    const auto drawn = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f).convertedToFormat (juce::Image::RGB);

    const auto share = shareOfDifferentPixels (shown, drawn);
    std::cout << "pixels unlike the editor's own picture: " << share * 100.0 << " %" << std::endl;
    EXPECT_LT (share, 0.02);

    juce::Image black (juce::Image::RGB, 580, 520, true);
    EXPECT_GT (shareOfDifferentPixels (black, drawn), 0.9) << "the comparison tells an empty window apart";
    guiOf (instance).destroy (instance.plugin);
}

TEST (ClapEditorScale, TheHostsScaleIsTheEditors)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    Instance instance (builtModule(), vendrillId);
    const auto& gui = guiOf (instance);
    ASSERT_TRUE (gui.create (instance.plugin, CLAP_WINDOW_API_X11, false));

    for (const auto refused : { 0.0, -1.0, std::nan (""), 1.0e9 })
        EXPECT_FALSE (gui.set_scale (instance.plugin, refused)) << refused;

    ASSERT_TRUE (gui.set_scale (instance.plugin, 1.5));
    uint32_t width = 0, height = 0;
    gui.get_size (instance.plugin, &width, &height);
    EXPECT_EQ (width, 870u);
    EXPECT_EQ (height, 780u);

    const auto window = host.clapWindow();
    ASSERT_TRUE (gui.set_parent (instance.plugin, &window));
    ASSERT_TRUE (runHostLoopUntil (instance, [&] { return host.children().size() == 1; }));
    EXPECT_EQ (host.attributesOf (host.children()[0]).width, 870);
    gui.destroy (instance.plugin);
}

/** A knob dragged with the mouse through the X server: the host hears the gesture's begin,
    the values and its end, in that order, and is asked to flush for them. */
TEST (ClapEditorGestures, AKnobDraggedInTheEditorIsReportedToTheHost)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    Instance instance (builtModule(), vendrillId);
    openEditor (instance, host);
    runHostLoop (instance, 500);

    clap_param_info_t roomSize {};
    instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_info (instance.plugin, 0, &roomSize);
    const auto before = instance.value (roomSize.id);

    // The Room Size knob's centre: the editor sits at the host window's corner.
    ASSERT_EQ (xdotool (instance, { "mousemove", "--sync", "110", "400" }), 0);
    ASSERT_EQ (xdotool (instance, { "mousedown", "1" }), 0);
    ASSERT_EQ (xdotool (instance, { "mousemove", "--sync", "110", "380" }), 0);
    ASSERT_EQ (xdotool (instance, { "mousemove", "--sync", "110", "360" }), 0);
    ASSERT_EQ (xdotool (instance, { "mouseup", "1" }), 0);

    EXPECT_GT (instance.flushRequests.load(), 0);
    instance.flush();
    ASSERT_GE (instance.sent.size(), 3u);
    EXPECT_EQ (instance.sent.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (instance.sent.back().type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& event : instance.sent)
        EXPECT_EQ (event.id, roomSize.id);

    const auto& lastValue = instance.sent[instance.sent.size() - 2];
    EXPECT_EQ (lastValue.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_GT (lastValue.value, before) << "dragged upwards";
    EXPECT_EQ (lastValue.value, instance.value (roomSize.id)) << "what the host hears is the plug-in's value";
    guiOf (instance).destroy (instance.plugin);
}

/** Open and close again and again, half of the instances destroyed with their editor still
    open, as a host that closes a project does. */
TEST (ClapEditorCycles, TwoHundredEditorsOpenAndCloseInTheHostsWindow)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        Instance instance (builtModule(), vendrillId, { cycle % 4 != 3, cycle % 4 != 2 });
        ASSERT_TRUE (instance.isCreated());
        openEditor (instance, host);
        ASSERT_FALSE (testing::Test::HasFatalFailure()) << cycle;
        instance.runTimersAndDescriptors();

        if (cycle % 2 == 0)
            guiOf (instance).destroy (instance.plugin);
    }

    // The last instance's window goes as JUCE's connection is flushed, a moment later.
    for (int waited = 0; ! host.children().empty() && waited < 2000; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_TRUE (host.children().empty());
}

/** A host that makes main-thread calls on another thread while its own main thread waits for
    that thread: with clap.thread-check offered, each is refused at once, where it would wait
    for the main thread to run JUCE's messages, and the editor stays as it was. */
TEST (ClapEditorThreads, MainThreadCallsMadeOnAnotherThreadAreRefusedNotWaitedFor)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    Instance instance (builtModule(), vendrillId);
    openEditor (instance, host);
    const auto& gui = guiOf (instance);
    std::vector<uint8_t> state;
    ASSERT_TRUE (instance.saveState (state));

    const std::vector<std::pair<const char*, std::function<bool()>>> calls {
        { "state.save", [&] { return instance.saveState (state); } },
        { "state.load", [&] { return instance.loadState (state); } },
        { "gui.set_scale", [&] { return gui.set_scale (instance.plugin, 2.0); } },
        { "gui.hide", [&] { return gui.hide (instance.plugin); } },
        { "gui.destroy",
          [&]
          {
              gui.destroy (instance.plugin);
              return false;
          } },
    };

    for (const auto& [name, call] : calls)
    {
        auto answer = std::async (std::launch::async, call);
        const auto answeredWhileWaiting = answer.wait_for (std::chrono::seconds (3)) == std::future_status::ready;

        // A call that does wait is let through by running the host's loop, so the test ends
        // and says so; one that waits even then would hold the program for good.
        for (int pumped = 0; answer.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready; pumped += 10)
        {
            if (pumped > 10000)
            {
                std::cerr << name << " on another thread never returned" << std::endl;
                std::_Exit (1);
            }

            instance.runTimersAndDescriptors (10);
        }

        EXPECT_TRUE (answeredWhileWaiting) << name;
        EXPECT_FALSE (answer.get()) << name;
    }

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (instance.plugin, &width, &height)) << "the editor is still open";
    EXPECT_EQ (width, 580u) << "and at its scale";
    gui.destroy (instance.plugin);
}
