/*
 * Checks what the look-and-feel paints by reading pixels back. The drawing tests build a
 * component, call the drawing method directly on a Graphics over a cleared image, then sample
 * colour or alpha at points worked out from the expected geometry. The knob tests share a helper
 * that owns a slider with its look-and-feel and turns slider positions into angles and points. The
 * remaining tests read colour tables, fonts and popup settings without drawing.
 */
#include "look_and_feel/OtherLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** Draws with the look-and-feel into a transparent image and reads pixels back. */
struct Canvas
{
    // The last image argument clears the pixels, so non-zero alpha later means that something was
    // painted there.
    Canvas (int width, int height) :
        image (juce::Image::ARGB, width, height, true)
    {
    }

    // Rounds to the nearest pixel. A point outside the image reads as transparent, so a check for
    // alpha 0 proves something only while its point lies inside.
    juce::Colour at (float x, float y) const { return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)); }

    bool isBlank() const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    // Finds the strongest paint anywhere, so a test can judge opacity without knowing where glyphs
    // or anti-aliased edges fall. A blank image gives 0.
    juce::uint8 maxAlpha() const
    {
        juce::uint8 alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = juce::jmax (alpha, image.getPixelAt (x, y).getAlpha());
        return alpha;
    }

    juce::Image image;
};

struct Knob
{
    explicit Knob (int size = 120, bool enabled = true)
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setBounds (0, 0, size, size);
        slider.setEnabled (enabled);
    }

    // A component does not own its look-and-feel, so the pointer is dropped before the members go.
    // The slider is declared after lookAndFeel and is therefore destroyed first; keep that order.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    // The size must match the constructor's: it sets the image and the drawing area but leaves the
    // slider's bounds alone. The returned canvas still shows what g drew, because juce::Image is a
    // reference-counted handle to its pixels.
    Canvas draw (float sliderPos, int size = 120)
    {
        Canvas canvas (size, size);
        juce::Graphics g (canvas.image);
        const auto rotary = slider.getRotaryParameters();
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, sliderPos, rotary.startAngleRadians, rotary.endAngleRadians, slider);
        return canvas;
    }

    /** A point at a distance from the knob's centre (60, 60) in the direction of an angle. */
    juce::Point<float> along (float angle, float distance) const
    {
        // Angles run clockwise from twelve o'clock and y grows downwards, hence the minus: angle 0
        // at distance 46 gives (60, 14). The fixed centre fits only the default 120-pixel knob.
        return { 60.0f + distance * std::sin (angle), 60.0f - distance * std::cos (angle) };
    }

    // Interpolates linearly between the slider's own end angles. With JUCE's default range of 1.2π
    // to 2.8π, position 0.5 gives 2π, which is straight up.
    float angleAt (float sliderPos) const
    {
        const auto rotary = slider.getRotaryParameters();
        return rotary.startAngleRadians + sliderPos * (rotary.endAngleRadians - rotary.startAngleRadians);
    }

    OtherLookAndFeel lookAndFeel;
    juce::Slider slider;
};

const juce::Colour thumbColour { 0xfff0ffff };

TEST (RotaryKnob, ThumbAndPointerSitOnTheArcAtTheValueAngle)
{
    for (auto position : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (position);
        Knob knob;
        const auto canvas = knob.draw (position);
        const auto angle = knob.angleAt (position);

        EXPECT_EQ (canvas.at (knob.along (angle, 46.0f).x, knob.along (angle, 46.0f).y), thumbColour) << "thumb centre at radius 46";
        const auto nearTip = knob.along (angle, 51.5f);
        EXPECT_EQ (canvas.at (nearTip.x, nearTip.y), thumbColour) << "pointer just outside the arc";
        const auto beyondTip = knob.along (angle, 58.0f);
        EXPECT_EQ (canvas.at (beyondTip.x, beyondTip.y).getAlpha(), 0) << "nothing beyond the tip at 55.76";
    }
}

TEST (RotaryKnob, ValueArcCoversTheRangeUpToTheValue)
{
    Knob knob;
    const auto middle = knob.along (knob.angleAt (0.5f), 46.0f);

    // At position 1 the thumb sits at the far end of the range, so the middle shows the arc itself
    // and not the thumb.
    const auto full = knob.draw (1.0f);
    EXPECT_EQ (full.at (middle.x, middle.y), juce::Colours::black);

    const auto empty = knob.draw (0.0f);
    EXPECT_EQ (empty.at (middle.x, middle.y).getAlpha(), 0x33) << "only the faint background arc";
}

TEST (RotaryKnob, DisabledKnobHasNoValueArc)
{
    Knob knob (120, false);
    const auto canvas = knob.draw (1.0f);
    const auto middle = knob.along (knob.angleAt (0.5f), 46.0f);
    // On an enabled knob at the same position this point is opaque black. Here only the
    // background's alpha remains, 0x33 or 51 of 255, which is 20 percent.
    EXPECT_EQ (canvas.at (middle.x, middle.y).getAlpha(), 0x33);
    const auto thumb = knob.along (knob.angleAt (1.0f), 46.0f);
    EXPECT_EQ (canvas.at (thumb.x, thumb.y), thumbColour);
}

TEST (RotaryKnob, KnobOfTwentyPixelsOrLessDrawsNothing)
{
    Knob knob (20);
    EXPECT_TRUE (knob.draw (0.7f, 20).isBlank());
}

TEST (ComboBoxArrow, PassesThroughItsThreePointsAndFadesWhenDisabled)
{
    OtherLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setBounds (0, 0, 200, 30);

    const auto drawArrow = [&] (bool enabled)
    {
        box.setEnabled (enabled);
        Canvas canvas (200, 30);
        juce::Graphics g (canvas.image);
        lookAndFeel.drawComboBox (g, 200, 30, false, 0, 0, 200, 30, box);
        return canvas;
    };

    // The ends are butt caps, so their pixels are half covered.
    const auto enabled = drawArrow (true);
    // The limit of 60 lies above 0x33 (51), the ceiling for the disabled arrow below, so an
    // enabled arrow drawn at disabled strength fails here.
    for (auto [x, y] : { std::pair { 173, 13 }, { 180, 18 }, { 187, 13 } })
        EXPECT_GT (enabled.image.getPixelAt (x, y).getAlpha(), 60) << x << "," << y;
    EXPECT_EQ (enabled.image.getPixelAt (180, 10).getAlpha(), 0) << "nothing above the arrow's tip";
    EXPECT_EQ (enabled.image.getPixelAt (100, 15).getAlpha(), 0) << "no background";

    const auto disabled = drawArrow (false);
    EXPECT_LT (disabled.maxAlpha(), enabled.maxAlpha());
    EXPECT_LE (disabled.maxAlpha(), 0x33);
}

TEST (TextButtonCaption, IsBrighterUnderTheMouse)
{
    OtherLookAndFeel lookAndFeel;
    juce::TextButton button ("ostrelle");
    button.setBounds (0, 0, 200, 30);

    const auto drawCaption = [&] (juce::Button::ButtonState state)
    {
        button.setState (state);
        Canvas canvas (200, 30);
        juce::Graphics g (canvas.image);
        // Red is opaque, so a background filled with it would push the maximum alpha to 255 and
        // swamp the caption's value. Both flags stay false in every call, so a difference between
        // the readings has to come from the button's own state.
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, false, false);
        lookAndFeel.drawButtonText (g, button, false, false);
        return canvas.maxAlpha();
    };

    EXPECT_EQ (drawCaption (juce::Button::buttonNormal), 0x4c);
    EXPECT_EQ (drawCaption (juce::Button::buttonOver), 0x80);
    EXPECT_TRUE (lookAndFeel.textFont.isUnderlined());
}

TEST (ThemeTables, HoldSevenEntriesAndTransparentBlackOutside)
{
    OtherLookAndFeel lookAndFeel;
    ASSERT_EQ (lookAndFeel.backgroundColours.size(), 7);
    ASSERT_EQ (lookAndFeel.spectrumColours.size(), 7);
    EXPECT_EQ (lookAndFeel.backgroundColours[0].getARGB(), 0x804682b4u);
    EXPECT_EQ (lookAndFeel.backgroundColours[5].getARGB(), 0xffff1493u);
    EXPECT_EQ (lookAndFeel.spectrumColours[4].getARGB(), 0xff000000u);
    // Indices 7 and -1 lie just outside the seven entries. The lookup has to yield a default
    // colour there, so callers need no range check of their own.
    EXPECT_EQ (lookAndFeel.backgroundColours[7].getARGB(), 0u);
    EXPECT_EQ (lookAndFeel.spectrumColours[-1].getARGB(), 0u);
    EXPECT_EQ (lookAndFeel.currentBackground.getARGB(), 0x804682b4u);
    EXPECT_EQ (lookAndFeel.accentColour.getARGB(), 0xfff5f5f5u);
}

TEST (CustomTypeface, LoadsSulphurPointFromTheCompiledResource)
{
    const auto typeface = createCustomTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Sulphur Point");
    // The name alone does not show that the face has usable glyphs, so some text is measured as
    // well.
    EXPECT_GT (juce::Font (typeface).getStringWidthFloat ("Vendrill"), 10.0f);

    OtherLookAndFeel lookAndFeel;
    juce::Slider slider;
    EXPECT_EQ (lookAndFeel.getSliderPopupFont (slider).getTypefaceName(), "Sulphur Point");
    EXPECT_EQ (lookAndFeel.getSliderPopupPlacement (slider), juce::BubbleComponent::below);
}
} // namespace
