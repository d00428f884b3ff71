#include "PluginHost.h"
#include "helpers/ChildProcessRun.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

// The built plug-ins' editors in a host's window on a virtual display, driven by real key
// presses and clicks that xdotool sends through the X server: the plug-in's own JUCE handles
// them in its own window, as in a DAW.
namespace
{
enum class Format
{
    vst3,
    lv2
};

/** Lets the host and the plug-in handle what the X server sent them. */
void settle (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

/** Runs xdotool with the arguments, lets the windows handle the events, then processes a few
    blocks: LV2 hosts hand an editor's changes to the plug-in with the audio. */
void xdotool (juce::AudioProcessor& plugin, juce::StringArray arguments)
{
    arguments.insert (0, VENDRILL_XDOTOOL);
    const auto run = runChildProcess (arguments, 10000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    settle (300);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        plugin.processBlock (block, midi);
    }
    settle (100);
}

class HostedKeyboard : public testing::TestWithParam<Format>
{
};

/** With the keyboard on the editor's window, Tab Tab reaches Room Size and Up moves it by a
    hundredth of its travel; after a click on the editor's title the same keys start again from
    the first control. */
TEST_P (HostedKeyboard, AClickThenTabAndArrowsMoveAKnob)
{
    juce::String error;
    auto hosted = PluginHost::load (GetParam() == Format::vst3 ? PluginHost::builtVst3Bundle() : PluginHost::builtLv2Bundle(), 2, 48000.0,
                                    512, error);
    ASSERT_NE (hosted.instance, nullptr) << error;
    auto& roomSize = *PluginHost::findParameter (*hosted.instance, "RoomSize");
    const auto start = roomSize.getValue();

    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    settle (1000);

    // The host's window has the keyboard, as a window manager gives it, and the pointer rests
    // on the editor: the X server hands keys to the editor's window, from the first press on.
    auto& plugin = *hosted.instance;
    const auto hostWindow = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    xdotool (plugin, { "windowfocus", "--sync", hostWindow });
    xdotool (plugin, { "mousemove", "290", "20" });
    xdotool (plugin, { "key", "Tab", "Tab", "Up" });
    EXPECT_NEAR (roomSize.getValue(), start + 0.01f, 1e-3f) << "the first Tab reaches the first control";

    // A click on the title focuses the editor; Tab starts again from the first control.
    xdotool (plugin, { "click", "1" });
    xdotool (plugin, { "key", "Tab", "Tab", "Up", "Up", "Up" });
    EXPECT_NEAR (roomSize.getValue(), start + 0.04f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedKeyboard, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& test) { return test.param == Format::vst3 ? "VST3" : "LV2"; });
} // namespace
