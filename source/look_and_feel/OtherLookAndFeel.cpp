/*
 * Supplies the theme colours and the drawing code that JUCE calls back while it paints buttons,
 * menus, combo boxes and knobs. The constructor fills the colour tables and builds the caption
 * font from the shared typeface, and the drawing methods then read them. Pop-up menus take their
 * fill from currentBackground, which starts as the colour of theme 0. The font getters build a
 * fresh font from the same shared typeface.
 */
#include "OtherLookAndFeel.h"

namespace
{
const juce::Colour steelBlue { 0xff4682b4 };
} // namespace

// Both tables use the same index, so a theme needs an entry at the same position in each. Entry 0
// is the steel blue of theme 1 at half opacity.
OtherLookAndFeel::OtherLookAndFeel() :
    currentBackground (steelBlue.withAlpha (0.5f)),
    backgroundColours ({ steelBlue.withAlpha (0.5f), steelBlue, juce::Colour (0xff663399), juce::Colour (0xffa52a2a),
                         juce::Colour (0xffdaa520), juce::Colour (0xffff1493), juce::Colour (0xff5f9ea0) }),
    spectrumColours ({ steelBlue.withAlpha (0.5f), juce::Colour (0xff000000), juce::Colour (0xffffffff), juce::Colour (0xffffffff),
                       juce::Colour (0xff000000), juce::Colour (0xffffffff), juce::Colour (0xff000000) }),
    accentColour (0xfff5f5f5),
    textFont (customTypeface->typeface)
{
    // drawRotarySlider gets this back through the slider's findColour, so a slider can still
    // override it.
    setColour (juce::Slider::thumbColourId, juce::Colour (0xfff0ffff));
}

// Left empty so that a button shows nothing but its caption.
void OtherLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void OtherLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    textFont.setUnderline (true);
    g.setFont (textFont);
    // Hovering is shown by opacity alone, as there is no button background to change.
    g.setColour (juce::Colours::white.withAlpha (button.isOver() ? 0.5f : 0.3f));
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred, 1, 0.0f);
}

void OtherLookAndFeel::drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>&, const juce::Rectangle<float>&) {}

void OtherLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (currentBackground);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font OtherLookAndFeel::getPopupMenuFont() { return juce::Font (customTypeface->typeface); }

void OtherLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Integer division keeps the arrow on whole pixels: a height of 25 gives 12, not 12.5.
    const auto middle = (float) (height / 2);
    juce::Path arrow;
    arrow.startNewSubPath ((float) width - 27.0f, middle - 2.0f);
    arrow.lineTo ((float) width - 20.0f, middle + 3.0f);
    arrow.lineTo ((float) width - 13.0f, middle - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font OtherLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (customTypeface->typeface); }

void OtherLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                         float rotaryEndAngle, juce::Slider& slider)
{
    // The margin holds what sticks out past the radius: the pointer's tip by at most 5.76 pixels
    // and the thumb by at most 3.2.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (10.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto lineW = juce::jmin (8.0f, radius * 0.5f);
    const auto arcRadius = radius - lineW * 0.5f;
    const juce::PathStrokeType arcStroke (lineW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const auto strokeArc = [&] (float toArcAngle, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), arcRadius, arcRadius, 0.0f, rotaryStartAngle, toArcAngle, true);
        g.setColour (colour);
        g.strokePath (arc, arcStroke);
    };

    // The faint full-range track goes first, so that the value arc covers it.
    strokeArc (rotaryEndAngle, juce::Colours::white.withAlpha (0.2f));

    if (slider.isEnabled())
        strokeArc (toAngle, juce::Colours::black);

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);
    const auto thumbW = lineW * 1.8f;
    const auto halfPi = juce::MathConstants<float>::halfPi;
    // Knob angles run clockwise from twelve o'clock, while cos and sin start at three o'clock,
    // hence the quarter turn taken off. At angle 0 the thumb sits straight above the centre.
    const juce::Point<float> thumbCentre (bounds.getCentreX() + arcRadius * std::cos (toAngle - halfPi),
                                          bounds.getCentreY() + arcRadius * std::sin (toAngle - halfPi));
    g.setColour (thumbColour);
    g.fillEllipse (juce::Rectangle<float> (thumbW, thumbW).withCentre (thumbCentre));

    const auto t = thumbW * 0.4f;
    juce::Path pointer;
    // The triangle is built around the origin, pointing up from the radius, then rotated and only
    // then moved to the knob's centre. Moving it first would swing it around the component's
    // corner.
    pointer.addTriangle (-t / 2.0f, -radius, t / 2.0f, -radius, 0.0f, -radius - t);
    pointer.applyTransform (
        juce::AffineTransform::rotation (toAngle).translated ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f));
    g.fillPath (pointer);
}

juce::Font OtherLookAndFeel::getSliderPopupFont (juce::Slider&) { return juce::Font (customTypeface->typeface); }

int OtherLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return juce::BubbleComponent::below; }
