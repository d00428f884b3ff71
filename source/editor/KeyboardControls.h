#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A rotary knob that the keyboard moves in parts of its travel, whatever the parameter's skew:
    the arrow keys a hundredth, Page Up and Page Down a tenth, Home and End to its ends. Where
    that part is smaller than the value's displayed resolution (the low end of a skewed range),
    a step moves to the nearest value that shows differently, so every press is seen. A press
    that moves the value is one complete host gesture, except while the mouse drags the knob,
    when it joins the drag's gesture; a press that cannot move it sends nothing. Message thread. */
class KeyboardKnob : public juce::Slider
{
public:
    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::optional<double> targetFor (int keyCode);
    double atLeastOneDisplayedStep (double candidate, bool upwards);
};

/** A text button that Space presses as well as Return. Message thread. */
class KeyboardButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    bool keyPressed (const juce::KeyPress& key) override;
};

/** The theme selector, named for screen readers by its title, with the chosen theme as its
    value; JUCE's keys (arrows to step, Return to open the list) move it. Message thread. */
class ThemeBox : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

/** The spectrum plot as screen readers see it: one read-only element with a name and a short
    description. It draws nothing (the window paints the spectrum) and lets the mouse through. */
class SpectrumElement : public juce::Component
{
public:
    SpectrumElement();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
