#include "helpers/EditorFixture.h"
#include "helpers/GestureRecorder.h"
#include "helpers/MessagePump.h"
#include "helpers/PeerInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

// Keys and clicks reach the editor through its window's peer, as the windowing system delivers
// them, starting from a window in which nothing has keyboard focus.
namespace
{
using Key = juce::KeyPress;

const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

/** The editor's children: the four knobs, the theme box, the button and the spectrum element. */
constexpr int fixedChildren = 7;

/** Lets JUCE handle what the windowing system and its own asynchronous updates sent. */
void settle()
{
    pumpMessagesUntil ([] { return false; }, 50);
}

/** True when JUCE's focus outline (a child it adds to the editor beside the focused control)
    is shown; value bubbles, the other children that come and go, do not count. */
bool outlineShown (juce::Component& editor)
{
    settle(); // JUCE moves the outline asynchronously
    const auto children = editor.getChildren();
    const auto others = std::count_if (children.begin(), children.end(),
                                       [] (auto* child) { return dynamic_cast<juce::BubbleComponent*> (child) == nullptr; });
    return others > fixedChildren;
}

juce::Point<float> centreOf (juce::Component& control) { return control.getBounds().getCentre().toFloat(); }

/** Where the editor sits in the window the keys arrive at. */
enum class Window
{
    editorAlone,     // the editor is the window (hosts that embed it)
    aroundTheEditor, // a window holds the editor and nothing has focus
    aroundWithFocus  // that window holds focus itself, as a Standalone's window does
};

/** The editor opened in a window as given, with nothing inside it focused. */
struct OpenWindow
{
    explicit OpenWindow (Window kind)
    {
        auto& editor = fixture.open();
        auto& window = kind == Window::editorAlone ? static_cast<juce::Component&> (editor) : outer;

        if (kind != Window::editorAlone)
        {
            outer.setSize (editor.getWidth(), editor.getHeight());
            outer.addAndMakeVisible (editor);
            outer.setWantsKeyboardFocus (kind == Window::aroundWithFocus);
        }

        window.setVisible (true);
        window.addToDesktop (0);
        window.toFront (true);
        // The window's focus event arrives before a user's first key press.
        for (int wait = 0; wait < 4; ++wait)
            settle();

        if (kind == Window::aroundWithFocus)
            outer.grabKeyboardFocus();
        else
            juce::Component::unfocusAllComponents();

        input = std::make_unique<PeerInput> (window);
    }

    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }

    EditorFixture fixture;
    juce::Component outer;
    std::unique_ptr<PeerInput> input;
};

class FirstTab : public testing::TestWithParam<Window>
{
};

/** The first Tab reaches the first control, later ones walk the window's order and wrap, and
    Shift+Tab walks back; each stop shows the outline. */
TEST_P (FirstTab, ReachesTheFirstControlAndTabWalksTheWindowsOrder)
{
    OpenWindow window (GetParam());
    auto& fixture = window.fixture;
    auto& editor = *fixture.editor;
    ASSERT_TRUE (window.focused() == nullptr || window.focused() == &window.outer);

    const std::vector<juce::Component*> order { &fixture.themeBox(),   &fixture.roomSizeKnob(),  &fixture.dampingKnob(),
                                                &fixture.dryWetKnob(), &fixture.frequencyKnob(), &fixture.webSiteButton() };

    for (size_t stop = 0; stop < order.size() + 1; ++stop)
    {
        EXPECT_TRUE (window.input->press (Key::tabKey));
        EXPECT_EQ (window.focused(), order[stop % order.size()]) << "Tab " << stop + 1;
        EXPECT_TRUE (outlineShown (editor)) << "Tab " << stop + 1;
    }

    for (auto expected : { order[5], order[4], order[3] })
    {
        EXPECT_TRUE (window.input->press (Key::tabKey, shift));
        EXPECT_EQ (window.focused(), expected);
    }
}

/** Shift+Tab from nowhere enters at the last control. */
TEST_P (FirstTab, ShiftTabEntersAtTheLastControl)
{
    OpenWindow window (GetParam());
    EXPECT_TRUE (window.input->press (Key::tabKey, shift));
    EXPECT_EQ (window.focused(), &window.fixture.webSiteButton());
}

INSTANTIATE_TEST_SUITE_P (Windows, FirstTab, testing::Values (Window::editorAlone, Window::aroundTheEditor, Window::aroundWithFocus));

const juce::ModifierKeys tabShortcuts[] { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier,
                                          juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier };

class TabShortcuts : public testing::TestWithParam<std::tuple<Window, juce::ModifierKeys>>
{
};

/** Tab with Ctrl or Alt (Ctrl+Tab, Alt+Tab, Ctrl+Shift+Tab) is the host's or the desktop's: focus
    stays where it is, so the user never moves a knob whose focus cannot be seen. After a click it
    stays, without outline, on what the click hit; after Tab, on the outlined control. With nothing
    focused the key is left unused, for the host. */
TEST_P (TabShortcuts, LeaveFocusWhereTheUserSeesIt)
{
    const auto [kind, modifiers] = GetParam();
    OpenWindow window (kind);
    auto& fixture = window.fixture;
    auto& editor = *fixture.editor;
    auto& input = *window.input;

    auto* const opened = window.focused();
    EXPECT_EQ (input.press (Key::tabKey, modifiers), opened != nullptr) << "unused with nothing focused";
    EXPECT_EQ (window.focused(), opened);
    EXPECT_FALSE (outlineShown (editor));

    for (auto* clicked : { static_cast<juce::Component*> (&fixture.dampingKnob()), static_cast<juce::Component*> (&editor) })
    {
        input.click (clicked == &editor ? juce::Point<float> { 290.0f, 20.0f } : centreOf (*clicked));
        ASSERT_EQ (window.focused(), clicked);
        EXPECT_TRUE (input.press (Key::tabKey, modifiers));
        EXPECT_EQ (window.focused(), clicked) << "focus moved without its outline";
        EXPECT_FALSE (outlineShown (editor));
    }

    input.press (Key::tabKey);
    ASSERT_EQ (window.focused(), &fixture.themeBox());
    EXPECT_TRUE (input.press (Key::tabKey, modifiers));
    EXPECT_EQ (window.focused(), &fixture.themeBox());
    EXPECT_TRUE (outlineShown (editor));
}

INSTANTIATE_TEST_SUITE_P (Windows, TabShortcuts,
                          testing::Combine (testing::Values (Window::editorAlone, Window::aroundTheEditor, Window::aroundWithFocus),
                                            testing::ValuesIn (tabShortcuts)));

/** How a host parts the window it keeps from the editor it closes. */
enum class Closing
{
    deletedInside,     // the editor deleted while still in the window
    removedThenDeleted // taken out of the window first
};

class ClosedEditor : public testing::TestWithParam<Closing>
{
};

/** A window that outlives its editor, as a host's frame does, takes Tab without it: nothing of
    the editor listens to the window any more (under AddressSanitizer, a listener left behind is a
    use after free), and with nothing left that takes keys Tab goes unused. */
TEST_P (ClosedEditor, LeavesNoKeyListenerOnTheWindowItWasIn)
{
    OpenWindow window (Window::aroundTheEditor);
    auto& fixture = window.fixture;
    ASSERT_TRUE (window.input->press (Key::tabKey));
    ASSERT_EQ (window.focused(), &fixture.themeBox());

    if (GetParam() == Closing::removedThenDeleted)
        window.outer.removeChildComponent (fixture.editor.get());
    fixture.editor.reset();
    settle();

    EXPECT_EQ (window.focused(), nullptr);
    EXPECT_FALSE (window.input->press (Key::tabKey));
    EXPECT_FALSE (window.input->press (Key::tabKey, shift));
}

INSTANTIATE_TEST_SUITE_P (Hosts, ClosedEditor, testing::Values (Closing::deletedInside, Closing::removedThenDeleted));

/** A click focuses what it hits without an outline, and the keys go on from there; a click on
    the background leaves Tab to start again at the first control. */
TEST (KeyboardFocus, AClickFocusesWithoutOutlineAndKeysGoOnFromThere)
{
    OpenWindow window (Window::editorAlone);
    auto& fixture = window.fixture;
    auto& input = *window.input;
    auto& damping = fixture.dampingKnob();
    auto& dryWet = fixture.dryWetKnob();
    auto& themeBox = fixture.themeBox(); // JUCE's outline, once shown, sits among the children

    input.click (centreOf (damping));
    EXPECT_EQ (window.focused(), &damping);
    EXPECT_FALSE (outlineShown (*fixture.editor)) << "a mouse user sees no outline";

    const auto before = damping.getValue();
    EXPECT_TRUE (input.press (Key::upKey));
    EXPECT_GT (damping.getValue(), before);

    EXPECT_TRUE (input.press (Key::tabKey));
    EXPECT_EQ (window.focused(), &dryWet);
    EXPECT_TRUE (outlineShown (*fixture.editor));

    // A click on the focused, outlined control keeps focus there and takes the outline away.
    input.click (centreOf (dryWet));
    EXPECT_EQ (window.focused(), &dryWet);
    EXPECT_FALSE (outlineShown (*fixture.editor));

    input.click ({ 290.0f, 20.0f }); // the title
    EXPECT_EQ (window.focused(), fixture.editor.get());
    EXPECT_FALSE (outlineShown (*fixture.editor));
    EXPECT_TRUE (input.press (Key::tabKey));
    EXPECT_EQ (window.focused(), &themeBox);
}

/** The theme box steps with the arrow keys and the button answers Space and Return, all
    reached by Tab. */
TEST (KeyboardFocus, ThemeBoxAndButtonAnswerTheirKeys)
{
    OpenWindow window (Window::editorAlone);
    auto& fixture = window.fixture;
    auto& button = fixture.webSiteButton(); // JUCE's outline, once shown, sits among the children
    fixture.themeBox().setSelectedId (2, juce::sendNotificationSync);

    window.input->press (Key::tabKey);
    EXPECT_TRUE (window.input->press (Key::downKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fixture.processor.themeIndex == 3; }, 2000));
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("backColor")->load(), 2.0f);

    int presses = 0;
    button.onClick = [&] { ++presses; };
    window.input->press (Key::tabKey, shift);
    ASSERT_EQ (window.focused(), &button);
    EXPECT_TRUE (window.input->press (Key::spaceKey));
    EXPECT_TRUE (window.input->press (Key::returnKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presses == 2; }, 2000));
}

struct KnobCase
{
    const char* id;
    int tabs; // Tab presses from a fresh window to the knob
};

/** Where the knob starts, as the host sees the parameter (normalised). */
constexpr float starts[] { 0.0f, 0.001f, 0.5f, 0.999f, 1.0f };

struct KeyCase
{
    int code;
    double share; // of the knob's travel; Home and End go all of it
};

const KeyCase keys[] { { Key::upKey, 0.01 },    { Key::rightKey, 0.01 },    { Key::downKey, -0.01 }, { Key::leftKey, -0.01 },
                       { Key::pageUpKey, 0.1 }, { Key::pageDownKey, -0.1 }, { Key::homeKey, -1.0 },  { Key::endKey, 1.0 } };

class KnobKeys : public testing::TestWithParam<KnobCase>
{
};

/** Every key moves the value the user sees, from every part of the range: by its share of the
    travel, or by the smallest step that shows when that share shows no change; never past the
    ends. Each press that moves the value is one host gesture; a press at the end it heads for
    sends no gesture at all (in a host's touch mode an empty gesture still writes automation). */
TEST_P (KnobKeys, EveryKeyMovesTheShownValueFromEveryStart)
{
    OpenWindow window (Window::editorAlone);
    auto& fixture = window.fixture;
    auto& parameter = fixture.parameter (GetParam().id);
    auto& knob = dynamic_cast<juce::Slider&> (*fixture.editor->getChildComponent (
        [&]
        {
            const std::string id = GetParam().id;
            return id == "topValue" ? 0 : id == "midValue" ? 1 : id == "lowValue" ? 2 : 3;
        }()));

    for (int tab = 0; tab < GetParam().tabs; ++tab)
        window.input->press (Key::tabKey);
    ASSERT_EQ (window.focused(), &knob);

    const auto interval = parameter.getNormalisableRange().interval;
    int pressesAtAnEnd = 0;

    for (const auto& key : keys)
        for (auto start : starts)
        {
            SCOPED_TRACE (testing::Message() << "key " << key.code << " from " << start);
            parameter.setValueNotifyingHost (start);
            const auto hostValue = [&] { return (double) parameter.convertFrom0to1 (parameter.getValue()); };
            const auto agrees = [&] { return std::abs (knob.getValue() - hostValue()) <= 1e-5 * std::abs (hostValue()) + 1e-4; };
            ASSERT_TRUE (pumpMessagesUntil (agrees, 1000));

            const auto before = knob.getValue();
            const auto shownBefore = knob.getTextFromValue (before);
            GestureRecorder recorder (parameter);
            EXPECT_TRUE (window.input->press (key.code));
            const auto after = knob.getValue();

            EXPECT_TRUE (agrees()) << "the host has the new value: " << after << " " << hostValue();

            const auto end = key.share > 0 ? knob.getMaximum() : knob.getMinimum();

            if (before == end)
            {
                ++pressesAtAnEnd;
                EXPECT_EQ (after, before) << "an end holds";
                EXPECT_EQ (recorder.begun, 0) << "no gesture when the value cannot move";
                EXPECT_EQ (recorder.ended, 0) << "no gesture when the value cannot move";
                EXPECT_EQ (recorder.changes, 0);
                continue;
            }

            EXPECT_EQ (recorder.begun, 1);
            EXPECT_EQ (recorder.ended, 1);

            if (key.code == Key::homeKey || key.code == Key::endKey)
            {
                EXPECT_EQ (after, end);
                continue;
            }

            EXPECT_NE (knob.getTextFromValue (after), shownBefore) << "the shown value moves";
            EXPECT_EQ (after > before, key.share > 0) << "in the key's direction";

            const auto share = knob.proportionOfLengthToValue (std::clamp (knob.valueToProportionOfLength (before) + key.share, 0.0, 1.0));
            const auto byShare = std::abs (after - share) <= interval / 2.0 + 1e-6 * std::abs (share);
            const auto oneShownStep = interval > 0.0f && knob.getTextFromValue (after - std::copysign (interval, key.share)) == shownBefore;
            EXPECT_TRUE (byShare || oneShownStep) << "moved " << before << " -> " << after << ", the share's value is " << share;
        }

    EXPECT_GE (pressesAtAnEnd, (int) std::size (keys)) << "each key was pressed at the end it heads for";
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobKeys,
                          testing::Values (KnobCase { "topValue", 2 }, KnobCase { "lowValue", 3 }, KnobCase { "midValue", 4 },
                                           KnobCase { "gain", 5 }),
                          [] (const auto& test) { return std::string (test.param.id); });

/** The dead end of a skewed range: at its lowest, Up moves Frequency to the next value shown. */
TEST (KnobKeys, HomeThenUpOnFrequencyShowsTheNextValue)
{
    OpenWindow window (Window::editorAlone);
    auto& knob = window.fixture.frequencyKnob();

    for (int tab = 0; tab < 5; ++tab)
        window.input->press (Key::tabKey);

    window.input->press (Key::homeKey);
    EXPECT_EQ (knob.getValue(), 20.0);
    window.input->press (Key::upKey);
    EXPECT_NEAR (knob.getValue(), 20.01, 1e-4);
    window.input->press (Key::downKey);
    EXPECT_EQ (knob.getValue(), 20.0);
}

/** A key pressed while the mouse drags the same knob joins the drag's gesture: the host sees
    one begin and one end. */
TEST (KnobKeys, AKeyDuringAMouseDragOpensNoSecondGesture)
{
    OpenWindow window (Window::editorAlone);
    auto& fixture = window.fixture;
    auto& input = *window.input;
    GestureRecorder recorder (fixture.parameter ("lowValue"));
    const auto centre = centreOf (fixture.dampingKnob());

    input.moveTo (centre);
    input.buttonDown (centre);
    input.moveTo (centre.translated (0.0f, -20.0f));
    ASSERT_EQ (recorder.begun, 1);
    EXPECT_TRUE (input.press (Key::upKey));
    input.moveTo (centre.translated (0.0f, -30.0f));
    input.buttonUp (centre.translated (0.0f, -30.0f));

    EXPECT_EQ (recorder.begun, 1);
    EXPECT_EQ (recorder.ended, 1);
    EXPECT_GT (recorder.changes, 2);
}
} // namespace
