#include "helpers/EditorFixture.h"
#include "helpers/MessagePump.h"
#include "helpers/PeerInput.h"

#include <gtest/gtest.h>

// The window size through the window's peer, as the windowing system delivers keys and clicks:
// Ctrl with +, = , - and 0, and the menu of a right-click on the background. The editor sits in
// a host's window that follows its size, as JUCE's wrappers make the host's window follow.
namespace
{
using Key = juce::KeyPress;

const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };

void settle()
{
    pumpMessagesUntil ([] { return false; }, 50);
}

/** Takes the editor's size as its parent sees it, as a host's window does. */
struct HostWindow : public juce::Component
{
    void childBoundsChanged (juce::Component* child) override
    {
        setSize (child->getBoundsInParent().getWidth(), child->getBoundsInParent().getHeight());
    }
};

struct OpenWindow
{
    OpenWindow()
    {
        auto& editor = fixture.open();
        host.addAndMakeVisible (editor);
        host.setSize (editor.getWidth(), editor.getHeight());
        host.setVisible (true);
        host.addToDesktop (0);
        host.toFront (true);
        for (int wait = 0; wait < 4; ++wait)
            settle();
        juce::Component::unfocusAllComponents();
        input = std::make_unique<PeerInput> (host);
    }

    int percent() const { return fixture.editor->getWindowSizePercent(); }

    /** The host's window, in the pixels of its peer. */
    juce::Rectangle<int> hostSize() const
    {
        settle();
        return host.getPeer()->getBounds().withZeroOrigin();
    }

    /** The menu the editor opened inside itself, if any. */
    juce::Component* openMenu() const
    {
        settle();
        for (auto* child : fixture.editor->getChildren())
            if (child->getNumChildComponents() > 5 && child->isVisible())
                return child;
        return nullptr;
    }

    EditorFixture fixture;
    HostWindow host;
    std::unique_ptr<PeerInput> input;
};

/** From a window with nothing focused and from a focused knob, the keys step through the sizes
    and stop at their ends; the host's window follows. Without Ctrl the keys are not used. */
TEST (WindowSizeKeys, CtrlPlusMinusAndZeroStepTheSizeAndTheHostWindowFollows)
{
    OpenWindow window;
    auto& input = *window.input;
    const std::tuple<int, juce::ModifierKeys, int, int> presses[] {
        { '=', ctrl, 125, 725 },
        { '+', ctrl.withFlags (juce::ModifierKeys::shiftModifier), 150, 870 },
        { Key::numberPadAdd, ctrl, 175, 1015 },
        { '=', ctrl, 200, 1160 },
        { '=', ctrl, 200, 1160 },
        { '-', ctrl, 175, 1015 },
        { Key::numberPadSubtract, ctrl, 150, 870 },
        { 0xad, ctrl, 125, 725 }, // the keypad's − as JUCE's X11 peer gives it (XK_hyphen)
        { '0', ctrl, 100, 580 },
        { '-', ctrl, 100, 580 },
    };

    for (const auto& [key, modifiers, percent, width] : presses)
    {
        SCOPED_TRACE (juce::String::charToString ((juce::juce_wchar) key) + " to " + juce::String (percent));
        EXPECT_TRUE (input.press (key, modifiers));
        EXPECT_EQ (window.percent(), percent);
        EXPECT_EQ (window.hostSize(), juce::Rectangle<int> (width, width * 520 / 580));
    }

    EXPECT_FALSE (input.press ('=')) << "without Ctrl";
    EXPECT_EQ (window.percent(), 100);

    // A knob with focus keeps its own keys and lets these through, its value untouched.
    auto& knob = window.fixture.dampingKnob();
    input.click (knob.getBounds().getCentre().toFloat());
    const auto value = knob.getValue();
    EXPECT_TRUE (input.press ('=', ctrl));
    EXPECT_EQ (window.percent(), 125);
    EXPECT_EQ (knob.getValue(), value);
}

/** A right-click on the background (the spectrum included) opens the sizes, the current one
    ticked; choosing one resizes the window. A right-click on a knob opens no menu. */
TEST (WindowSizeMenu, ARightClickOnTheBackgroundOffersTheSizes)
{
    OpenWindow window;
    auto& input = *window.input;

    input.rightClick (window.fixture.dampingKnob().getBounds().getCentre().toFloat());
    EXPECT_EQ (window.openMenu(), nullptr) << "a knob keeps its own mouse behaviour";

    input.rightClick ({ 290.0f, 150.0f }); // the spectrum
    auto* menu = window.openMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->getNumChildComponents(), 6) << "a heading and five sizes";

    for (int size = 1; size <= 5; ++size)
        EXPECT_EQ (menu->getChildComponent (size)->getAccessibilityHandler()->getCurrentState().isChecked(), size == 1) << size;

    auto* item = menu->getChildComponent (3);
    ASSERT_NE (item->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (item->getAccessibilityHandler()->getTitle(), "150 %");

    // JUCE's menu takes no click in its first moments, against a click that opened it.
    const auto itemCentre = window.host.getLocalPoint (item, item->getLocalBounds().getCentre()).toFloat();
    pumpMessagesUntil ([] { return false; }, 400);
    input.moveTo (itemCentre);
    settle();
    input.click (itemCentre);
    settle();
    EXPECT_EQ (window.percent(), 150);
    EXPECT_EQ (window.hostSize(), juce::Rectangle<int> (870, 780));
    EXPECT_EQ (window.openMenu(), nullptr);
}

/** At 175 % Tab still walks the controls and the focus outline is drawn around the knob at
    the window's scale; the arrows move it; screen readers see the same names, at the scaled
    places on the screen. */
TEST (WindowSizeKeys, AtAnySizeFocusOutlineKeysAndNamesWork)
{
    OpenWindow window;
    auto& input = *window.input;
    auto& editor = *window.fixture.editor;
    auto& roomSize = window.fixture.roomSizeKnob();
    ASSERT_TRUE (input.press ('+', ctrl));
    ASSERT_TRUE (input.press ('+', ctrl));
    ASSERT_TRUE (input.press ('+', ctrl));
    ASSERT_EQ (window.hostSize(), juce::Rectangle<int> (1015, 910));

    EXPECT_TRUE (input.press (Key::tabKey));
    EXPECT_TRUE (input.press (Key::tabKey));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &roomSize);
    settle();

    juce::Component* outline = nullptr;
    for (auto* child : editor.getChildren())
        if (child->getBounds().contains (roomSize.getBounds()) && child != &roomSize && child->getBounds() != editor.getLocalBounds())
            outline = child;
    ASSERT_NE (outline, nullptr) << "JUCE's focus outline beside the knob";
    // The scaled areas are the smallest whole-pixel rectangles around them: a pixel more each side.
    EXPECT_NEAR (window.host.getLocalArea (outline, outline->getLocalBounds()).getWidth(), (float) outline->getWidth() * 1.75f, 2.0f);

    const auto before = roomSize.getValue();
    EXPECT_TRUE (input.press (Key::upKey));
    EXPECT_GT (roomSize.getValue(), before);

    auto* handler = roomSize.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Room Size");
    EXPECT_EQ (editor.getAccessibilityHandler()->getTitle(), "Vendrill");
    EXPECT_NEAR (roomSize.getScreenBounds().getWidth(), 210, 2) << "120 points at 175 %";
}
} // namespace
