#include "helpers/EditorFixture.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using Role = juce::AccessibilityRole;
using Action = juce::AccessibilityActionType;

/** Counts the host-facing gestures and values of one parameter, as a host's automation sees them. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& watched) :
        parameter (watched)
    {
        parameter.addListener (this);
    }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begun = 0, ended = 0;
};

/** The editor in a window of its own on the (virtual) display: screen readers reach only what
    a window shows. */
PluginAudioProcessorEditor& openWindow (EditorFixture& fixture)
{
    auto& editor = fixture.open();
    editor.setVisible (true);
    editor.addToDesktop (0);
    return editor;
}

struct ControlCase
{
    int child;
    Role role;
    const char* title;
};

/** Every control by its screen-reader role and name, in the order Tab visits them. */
TEST (Accessibility, ControlsHaveTheirNamesAndRolesAndTabFollowsTheWindow)
{
    EditorFixture fixture;
    auto& editor = openWindow (fixture);

    const ControlCase controls[] { { 4, Role::comboBox, "Background theme" },
                                   { 0, Role::slider, "Room Size" },
                                   { 2, Role::slider, "Damping" },
                                   { 1, Role::slider, "Dry/Wet" },
                                   { 3, Role::slider, "Frequency" },
                                   { 5, Role::button, "Open the " VENDRILL_MAKER_DOMAIN " web site" } };

    const auto order = editor.createKeyboardFocusTraverser()->getAllComponents (&editor);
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
    openWindow (fixture);

    auto* dryWet = fixture.dryWetKnob().getAccessibilityHandler()->getValueInterface();
    ASSERT_NE (dryWet, nullptr);
    EXPECT_FALSE (dryWet->isReadOnly());
    EXPECT_EQ (dryWet->getCurrentValueAsString(), "50.00 %");

    const auto frequency = fixture.frequencyKnob().getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString();
    EXPECT_TRUE (frequency.startsWith ("100") && frequency.endsWith (" hz")) << frequency;

    GestureRecorder recorder (fixture.parameter ("midValue"));
    dryWet->setValue (25.0);
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("midValue")->load(), 25.0f);
    EXPECT_EQ (dryWet->getCurrentValueAsString(), "25.00 %");
    EXPECT_EQ (recorder.changes, 1);
}

TEST (Accessibility, ThemeBoxAnnouncesTheChosenThemeAndButtonAndSpectrumAreNamed)
{
    EditorFixture fixture;
    auto& editor = openWindow (fixture);
    fixture.themeBox().setSelectedId (3, juce::sendNotificationSync);

    auto* box = fixture.themeBox().getAccessibilityHandler();
    ASSERT_NE (box->getValueInterface(), nullptr);
    EXPECT_EQ (box->getValueInterface()->getCurrentValueAsString(), "Rhapsody Background");
    EXPECT_TRUE (box->getActions().contains (Action::showMenu));

    bool opened = false;
    fixture.webSiteButton().onClick = [&] { opened = true; };
    auto* button = fixture.webSiteButton().getAccessibilityHandler();
    ASSERT_TRUE (button->getActions().contains (Action::press));
    button->getActions().invoke (Action::press);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return opened; }, 2000));

    auto* spectrum = editor.getChildComponent (6)->getAccessibilityHandler();
    ASSERT_NE (spectrum, nullptr);
    EXPECT_EQ (spectrum->getRole(), Role::image);
    EXPECT_EQ (spectrum->getTitle(), "Spectrum");
    EXPECT_TRUE (spectrum->getDescription().isNotEmpty());
    EXPECT_EQ (spectrum->getValueInterface(), nullptr) << "read-only, nothing to set";
    EXPECT_FALSE (spectrum->getActions().contains (Action::press));
}

juce::KeyPress key (int code) { return juce::KeyPress (code); }

/** Each key moves the knob's parameter, as the host sees it, by its share of the knob's travel,
    each press one complete gesture. */
TEST (Accessibility, KeysMoveAKnobInSmallAndLargeStepsAndToItsEnds)
{
    struct KeyCase
    {
        int code;
        float from, to; // normalised, as the host sees the parameter
    };

    const KeyCase cases[] { { juce::KeyPress::upKey, 0.5f, 0.51f },     { juce::KeyPress::rightKey, 0.5f, 0.51f },
                            { juce::KeyPress::downKey, 0.5f, 0.49f },   { juce::KeyPress::leftKey, 0.5f, 0.49f },
                            { juce::KeyPress::pageUpKey, 0.5f, 0.6f },  { juce::KeyPress::pageDownKey, 0.5f, 0.4f },
                            { juce::KeyPress::homeKey, 0.5f, 0.0f },    { juce::KeyPress::endKey, 0.5f, 1.0f },
                            { juce::KeyPress::pageUpKey, 0.95f, 1.0f }, { juce::KeyPress::downKey, 0.0f, 0.0f } };

    for (const auto* id : { "topValue", "gain" })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << id << ", key " << c.code << " from " << c.from);
            EditorFixture fixture;
            openWindow (fixture);
            auto& knob = std::string (id) == "gain" ? fixture.frequencyKnob() : fixture.roomSizeKnob();
            auto& parameter = fixture.parameter (id);
            parameter.setValueNotifyingHost (c.from);
            pumpMessagesUntil ([&] { return std::abs (knob.valueToProportionOfLength (knob.getValue()) - c.from) < 1e-4; }, 1000);

            GestureRecorder recorder (parameter);
            EXPECT_TRUE (knob.keyPressed (key (c.code)));
            EXPECT_NEAR (parameter.getValue(), c.to, 2e-3f);
            EXPECT_EQ (recorder.begun, 1);
            EXPECT_EQ (recorder.ended, 1);
        }
    }
}

TEST (Accessibility, ThemeBoxAndButtonAnswerTheirKeys)
{
    EditorFixture fixture;
    openWindow (fixture);
    fixture.themeBox().setSelectedId (2, juce::sendNotificationSync);

    EXPECT_TRUE (fixture.themeBox().keyPressed (key (juce::KeyPress::downKey)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fixture.processor.themeIndex == 3; }, 2000));
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("backColor")->load(), 2.0f);

    int presses = 0;
    fixture.webSiteButton().onClick = [&] { ++presses; };
    auto& button = static_cast<juce::Component&> (fixture.webSiteButton()); // as the window delivers keys
    EXPECT_TRUE (button.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (button.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presses == 2; }, 2000));
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Keyboard focus shows an outline; a mouse press anywhere in the window takes it away, and a
    mouse press never brings it: a mouse user sees the window as drawn. */
TEST (Accessibility, FocusIsVisibleOnlyWhileTheKeyboardIsUsed)
{
    EditorFixture fixture;
    auto& editor = openWindow (fixture);
    const auto untouched = fixture.snapshot();
    const auto numChildren = editor.getNumChildComponents();

    auto& knob = fixture.dampingKnob();
    knob.grabKeyboardFocus();
    pumpMessagesUntil ([&] { return editor.getNumChildComponents() > numChildren; }, 2000);
    EXPECT_TRUE (knob.hasKeyboardFocus (false));
    EXPECT_GT (editor.getNumChildComponents(), numChildren) << "an outline follows the focused knob";
    EXPECT_FALSE (samePixels (fixture.snapshot(), untouched));

    const auto click = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 300.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, &knob, &knob, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    editor.mouseDown (click.getEventRelativeTo (&editor));
    pumpMessagesUntil ([&] { return editor.getNumChildComponents() == numChildren; }, 2000);
    EXPECT_FALSE (knob.hasKeyboardFocus (false));
    EXPECT_TRUE (samePixels (fixture.snapshot(), untouched));

    EXPECT_FALSE (knob.getMouseClickGrabsKeyboardFocus()) << "a click on a knob does not focus it";
}
} // namespace
