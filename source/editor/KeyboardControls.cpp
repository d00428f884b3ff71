#include "KeyboardControls.h"

#include <optional>

bool KeyboardKnob::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto proportion = valueToProportionOfLength (getValue());

    const auto target = [&]() -> std::optional<double>
    {
        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
            return proportion + 0.01;
        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
            return proportion - 0.01;
        if (code == juce::KeyPress::pageUpKey)
            return proportion + 0.1;
        if (code == juce::KeyPress::pageDownKey)
            return proportion - 0.1;
        if (code == juce::KeyPress::homeKey)
            return 0.0;
        if (code == juce::KeyPress::endKey)
            return 1.0;

        return std::nullopt;
    }();

    if (! target.has_value())
        return false;

    // A drag's start and end around the change: the attachment makes them the host's gesture.
    const ScopedDragNotification gesture (*this);
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, *target)), juce::sendNotificationSync);
    return true;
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
