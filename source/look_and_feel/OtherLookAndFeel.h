#pragma once

#include "CustomTypeface.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Vendrill's look: thin-arc knobs with a round thumb and an outward pointer, a combo box that
    is only text and an arrow, underlined text buttons, theme-tinted pop-up menus, value pop-ups
    without a bubble, and the custom typeface. Also holds the theme colour tables, indexed by
    the processor's themeIndex (1 to 6; 0 when nothing is chosen).

    Message thread only. */
class OtherLookAndFeel : public juce::LookAndFeel_V4
{
    /** Declared first: textFont is built from it. */
    juce::SharedResourcePointer<SharedCustomTypeface> customTypeface;

public:
    OtherLookAndFeel();

    /** Colour at an index of a theme table; transparent black outside it. */
    static juce::Colour lookUp (const juce::Array<juce::Colour>& table, int index) { return table[index]; }

    /** Fills pop-up menus; the editor sets it whenever the theme changes. */
    juce::Colour currentBackground;

    /** Window background of each theme. */
    juce::Array<juce::Colour> backgroundColours;

    /** Spectrum curve colour of each theme, chosen to contrast with its background. */
    juce::Array<juce::Colour> spectrumColours;

    /** Spectrum plot gradient and the white keys of its keyboard strip. */
    juce::Colour accentColour;

    /** Text-button caption font; underlined from the first caption drawn. */
    juce::Font textFont;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OtherLookAndFeel)
};
