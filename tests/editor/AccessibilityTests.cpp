/*
 * Checks what a screen reader finds in the editor: the role, name and value text of its controls,
 * the order in which Tab reaches them, and the actions they offer. The tests ask the accessibility
 * handlers directly and, where a value is set or a button pressed, follow the effect into the
 * parameter or the click callback. The spectrum is covered as a named image that can be neither
 * set nor pressed.
 */
#include "helpers/EditorFixture.h"
#include "helpers/GestureRecorder.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

// Screen readers reach only what a window shows: each test opens the editor in one.
namespace
{
using Role = juce::AccessibilityRole;
using Action = juce::AccessibilityActionType;

struct ControlCase
{
    // Position in the editor's child list, which differs from the Tab order: Dry/Wet is child 1
    // but the fourth stop.
    int child;
    Role role;
    const char* title;
};

/** Every control by its screen-reader role and name, in the order Tab visits them. */
TEST (Accessibility, ControlsHaveTheirNamesAndRolesAndTabFollowsTheWindow)
{
    EditorFixture fixture;
    auto& editor = fixture.openInWindow();

    const ControlCase controls[] { { 4, Role::comboBox, "Background theme" },
                                   { 0, Role::slider, "Room Size" },
                                   { 2, Role::slider, "Damping" },
                                   { 1, Role::slider, "Dry/Wet" },
                                   { 3, Role::slider, "Frequency" },
                                   { 5, Role::button, "Open the " VENDRILL_MAKER_DOMAIN " web site" } };

    const auto order = editor.createKeyboardFocusTraverser()->getAllComponents (&editor);
    // Fatal, so the loop below cannot index past the end of the order.
    ASSERT_EQ (order.size(), std::size (controls));

    for (size_t i = 0; i < std::size (controls); ++i)
    {
        auto* control = editor.getChildComponent (controls[i].child);
        SCOPED_TRACE (controls[i].title);
        EXPECT_EQ (order[i], control) << "Tab stop " << i;

        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), controls[i].role);
        EXPECT_EQ (handler->getTitle(), controls[i].title);
    }

    EXPECT_EQ (editor.getAccessibilityHandler()->getTitle(), "Vendrill");
}

/** A knob reads its value as the window shows it, with the unit, and takes a value from a
    screen reader's value interface as a host gesture. */
TEST (Accessibility, KnobsReadAndTakeTheirValues)
{
    EditorFixture fixture;
    fixture.openInWindow();

    auto* dryWet = fixture.dryWetKnob().getAccessibilityHandler()->getValueInterface();
    ASSERT_NE (dryWet, nullptr);
    EXPECT_FALSE (dryWet->isReadOnly());
    EXPECT_EQ (dryWet->getCurrentValueAsString(), "50.00 %");

    // Only the start and the unit are pinned, so the number of decimals is left open.
    const auto frequency = fixture.frequencyKnob().getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString();
    EXPECT_TRUE (frequency.startsWith ("100") && frequency.endsWith (" hz")) << frequency;

    // Attached before the value is set; the single change counted at the end shows that the knob
    // passes the value on once.
    GestureRecorder recorder (fixture.parameter ("midValue"));
    dryWet->setValue (25.0);
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("midValue")->load(), 25.0f);
    EXPECT_EQ (dryWet->getCurrentValueAsString(), "25.00 %");
    EXPECT_EQ (recorder.changes, 1);
}

TEST (Accessibility, ThemeBoxAnnouncesTheChosenThemeAndButtonAndSpectrumAreNamed)
{
    EditorFixture fixture;
    auto& editor = fixture.openInWindow();
    fixture.themeBox().setSelectedId (3, juce::sendNotificationSync);

    auto* box = fixture.themeBox().getAccessibilityHandler();
    ASSERT_NE (box->getValueInterface(), nullptr);
    EXPECT_EQ (box->getValueInterface()->getCurrentValueAsString(), "Rhapsody Background");
    EXPECT_TRUE (box->getActions().contains (Action::showMenu));

    bool opened = false;
    // A flag stands in for the click's effect. JUCE delivers the press through the message queue,
    // so the flag is set only once messages are pumped.
    fixture.webSiteButton().onClick = [&] { opened = true; };
    auto* button = fixture.webSiteButton().getAccessibilityHandler();
    ASSERT_TRUE (button->getActions().contains (Action::press));
    button->getActions().invoke (Action::press);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return opened; }, 2000));

    // Child 6 comes after the six controls in the child list and is not among the Tab stops
    // checked above.
    auto* spectrum = editor.getChildComponent (6)->getAccessibilityHandler();
    ASSERT_NE (spectrum, nullptr);
    EXPECT_EQ (spectrum->getRole(), Role::image);
    EXPECT_EQ (spectrum->getTitle(), "Spectrum");
    EXPECT_TRUE (spectrum->getDescription().isNotEmpty());
    EXPECT_EQ (spectrum->getValueInterface(), nullptr) << "read-only, nothing to set";
    EXPECT_FALSE (spectrum->getActions().contains (Action::press));
}
} // namespace
