#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob that the keyboard moves in equal parts of its travel, whatever the parameter's
    skew: the arrow keys a hundredth, Page Up and Page Down a tenth, Home and End to its ends.
    Each key press is one complete gesture for the host (the attachment makes it one when no
    mouse button is down), so hosts record it as automation. Message thread. */
class KeyboardKnob : public juce::Slider
{
public:
    bool keyPressed (const juce::KeyPress& key) override;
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
