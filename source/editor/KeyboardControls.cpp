#include "KeyboardControls.h"

#include <cmath>

bool KeyboardKnob::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto target = targetFor (key.getKeyCode());

    if (! target.has_value())
        return false;

    // A key that cannot move the value (Down at the minimum, Up held at the maximum) sends the
    // host nothing: an empty gesture would still write automation in a host's touch mode.
    if (*target == getValue())
        return true;

    // The attachment sends a change while the mouse drags the knob as part of the drag's
    // gesture; a second gesture inside it would confuse hosts' automation.
    if (isMouseButtonDown())
    {
        setValue (*target, juce::sendNotificationSync);
        return true;
    }

    // A drag's start and end around the change: the attachment makes them the host's gesture.
    const ScopedDragNotification gesture (*this);
    setValue (*target, juce::sendNotificationSync);
    return true;
}

std::optional<double> KeyboardKnob::targetFor (int keyCode)
{
    if (keyCode == juce::KeyPress::homeKey)
        return getMinimum();
    if (keyCode == juce::KeyPress::endKey)
        return getMaximum();

    const auto share = [&]
    {
        if (keyCode == juce::KeyPress::upKey || keyCode == juce::KeyPress::rightKey)
            return 0.01;
        if (keyCode == juce::KeyPress::downKey || keyCode == juce::KeyPress::leftKey)
            return -0.01;
        if (keyCode == juce::KeyPress::pageUpKey)
            return 0.1;
        if (keyCode == juce::KeyPress::pageDownKey)
            return -0.1;
        return 0.0;
    }();

    if (share == 0.0)
        return std::nullopt;

    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()) + share);
    return atLeastOneDisplayedStep (proportionOfLengthToValue (proportion), share > 0.0);
}

double KeyboardKnob::atLeastOneDisplayedStep (double candidate, bool upwards)
{
    // As setValue snaps: to the parameter's interval from the range's start.
    const auto snapped = [this] (double value)
    {
        const auto interval = getInterval();
        const auto onStep = interval > 0.0 ? getMinimum() + interval * std::round ((value - getMinimum()) / interval) : value;
        return juce::jlimit (getMinimum(), getMaximum(), onStep);
    };
    const auto shown = getTextFromValue (getValue());
    const auto showsDifferently = [&] (double value) { return getTextFromValue (snapped (value)) != shown; };

    if (showsDifferently (candidate))
        return snapped (candidate);

    const auto end = upwards ? getMaximum() : getMinimum();

    if (! showsDifferently (end))
        return end;

    // The text changes monotonically with the value: halve the gap between a value that
    // shows as now and one that does not until the latter is the nearest.
    auto same = getValue(), different = end;

    for (int halving = 0; halving < 64; ++halving)
    {
        const auto middle = snapped ((same + different) / 2.0);

        if (middle == same || middle == different)
            break;

        (showsDifferently (middle) ? different : same) = middle;
    }

    return snapped (different);
}

bool KeyboardButton::keyPressed (const juce::KeyPress& key)
{
    if (isEnabled() && key == juce::KeyPress::spaceKey)
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

namespace
{
/** A theme box as screen readers should hear it: its own name as the title (JUCE's handler
    gives the chosen item there) and the chosen theme as its value. */
class ThemeBoxAccessibility : public juce::AccessibilityHandler
{
public:
    explicit ThemeBoxAccessibility (juce::ComboBox& box) :
        juce::AccessibilityHandler (box, juce::AccessibilityRole::comboBox, actionsOf (box), { std::make_unique<ChosenTheme> (box) }),
        comboBox (box)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
        return comboBox.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

private:
    class ChosenTheme : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChosenTheme (juce::ComboBox& box) :
            comboBox (box)
        {
        }

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return comboBox.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& comboBox;
    };

    static juce::AccessibilityActions actionsOf (juce::ComboBox& box)
    {
        return juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [&box] { box.showPopup(); })
            .addAction (juce::AccessibilityActionType::showMenu, [&box] { box.showPopup(); });
    }

    juce::ComboBox& comboBox;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> ThemeBox::createAccessibilityHandler()
{
    return std::make_unique<ThemeBoxAccessibility> (*this);
}

SpectrumElement::SpectrumElement()
{
    setTitle ("Spectrum");
    setDescription ("Live spectrum of the processed output, low frequencies on the left");
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> SpectrumElement::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}
