#include "PluginHost.h"
#include "editor/PluginEditor.h"
#include "helpers/ChildProcessRun.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

// The built plug-ins' editors in a host's window on a virtual display at the host's scales:
// the window's size, and its pixels read back from the X server and compared with the same
// window drawn in-process at that scale. The window size keys and menu through real X events.
namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

void settle (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

/** A host's window: it takes the size its editor asks for, as hosts do. */
struct HostWindow : public juce::Component
{
    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }
};

/** The hosted plug-in's editor in a host window on the display. */
struct HostedEditor
{
    explicit HostedEditor (Format format) :
        hosted (PluginHost::load (format == Format::vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), 2, 48000.0, 512,
                                  error))
    {
        if (hosted.instance == nullptr)
        {
            ADD_FAILURE() << error;
            return;
        }

        editor.reset (hosted.instance->createEditorIfNeeded());
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        settle (800);
    }

    ~HostedEditor()
    {
        if (editor != nullptr)
            hosted.instance->editorBeingDeleted (editor.get());
    }

    juce::String windowId() const { return juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle()); }

    /** Runs xdotool with the arguments and lets both sides handle what the X server sent. */
    void xdotool (juce::StringArray arguments)
    {
        arguments.insert (0, VENDRILL_XDOTOOL);
        const auto run = runChildProcess (arguments, 10000);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        settle (400);
    }

    /** The window's pixels as the X server shows them. */
    juce::Image screenshot() const
    {
        const juce::TemporaryFile png (".png");
        const auto run = runChildProcess ({ VENDRILL_IMPORT, "-window", windowId(), png.getFile().getFullPathName() }, 20000);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::ImageFileFormat::loadFrom (png.getFile());
    }

    juce::String error;
    PluginHost::HostedPlugin hosted;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostWindow window;
};

/** The window drawn in this process at a scale, as the plug-in draws it in a host's window. */
juce::Image drawnInProcess (float scale)
{
    PluginAudioProcessor processor;
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

/** Pixels whose colour differs by more than a small amount in any channel, in each of a grid
    of regions: the largest share found in any region. */
double largestShareDifferent (const juce::Image& a, const juce::Image& b, int grid)
{
    double largest = 0.0;

    for (int row = 0; row < grid; ++row)
        for (int column = 0; column < grid; ++column)
        {
            const auto area =
                juce::Rectangle<int> (a.getWidth() * column / grid, a.getHeight() * row / grid, a.getWidth() / grid, a.getHeight() / grid);
            int different = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                    different += std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24 ||
                                 std::abs (p.getBlue() - q.getBlue()) > 24;
                }

            largest = std::max (largest, (double) different / (double) (area.getWidth() * area.getHeight()));
        }

    return largest;
}

class HostedScale : public testing::TestWithParam<std::tuple<Format, float>>
{
};

/** At the host's scale the host's window is 580 x 520 times it, to a pixel, and every region of
    it shows what the plug-in draws at that scale in-process: the same pixels, text as sharp. */
TEST_P (HostedScale, TheHostsWindowIsTheScaledSizeAndEveryRegionIsDrawnSharp)
{
    const auto [format, scale] = GetParam();
    HostedEditor hosted (format);
    ASSERT_NE (hosted.editor, nullptr);

    hosted.editor->setScaleFactor (scale);
    settle (800);
    const auto width = juce::roundToInt (580 * scale), height = juce::roundToInt (520 * scale);
    EXPECT_EQ (hosted.window.getPeer()->getBounds().withZeroOrigin(), juce::Rectangle<int> (width, height));

    const auto shown = hosted.screenshot();
    const auto drawn = drawnInProcess (scale);
    ASSERT_EQ (shown.getBounds(), drawn.getBounds());
    EXPECT_LT (largestShareDifferent (shown, drawn, 4), 0.01) << "every region of the window is the plug-in's drawing at this scale";
}

INSTANTIATE_TEST_SUITE_P (FormatsAndScales, HostedScale,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2), testing::Values (1.0f, 1.5f, 2.0f)),
                          [] (const auto& test)
                          {
                              return juce::String (nameOf (std::get<0> (test.param))).toStdString() + "At" +
                                     std::to_string (juce::roundToInt (std::get<1> (test.param) * 100));
                          });

class HostedWindowSize : public testing::TestWithParam<Format>
{
};

/** Real key presses and clicks through the X server: Ctrl with =, + (Shift and =), - and 0, and
    the menu of a right-click on the background, each resizing the host's window. */
TEST_P (HostedWindowSize, KeysAndTheMenuResizeTheHostsWindow)
{
    HostedEditor hosted (GetParam());
    ASSERT_NE (hosted.editor, nullptr);
    const auto size = [&] { return hosted.window.getPeer()->getBounds().withZeroOrigin(); };

    hosted.xdotool ({ "windowfocus", "--sync", hosted.windowId() });
    hosted.xdotool ({ "mousemove", "290", "20", "click", "1" });

    const std::pair<const char*, int> presses[] { { "ctrl+equal", 725 }, { "ctrl+plus", 870 }, { "ctrl+minus", 725 }, { "ctrl+0", 580 } };
    for (const auto& [keys, width] : presses)
    {
        hosted.xdotool ({ "key", keys });
        EXPECT_EQ (size(), juce::Rectangle<int> (width, width * 520 / 580)) << keys;
    }

    // The menu opens under the pointer: a heading, then the sizes from 100 % down.
    hosted.xdotool ({ "mousemove", "200", "100", "click", "3" });
    hosted.xdotool ({ "key", "Up", "Return" });
    EXPECT_EQ (size(), juce::Rectangle<int> (1160, 1040)) << "the last size, 200 %";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedWindowSize, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return nameOf (test.param); });
} // namespace
