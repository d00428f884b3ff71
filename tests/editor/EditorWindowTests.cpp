#include "helpers/EditorFixture.h"
#include "helpers/MessagePump.h"
#include "helpers/VersionLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace
{
// Left edge of the curve and the keyboard; 64 white keys of 8 pixels take the keyboard to x 546.
constexpr int x0 = 34;
// Level 0 lies here and a full level is 280 pixels high, so level 0.5 comes to y 150 and level 1
// to y 10.
constexpr int baselineY = 290;

TEST (EditorWindow, IsAFixedSizeWindow)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    EXPECT_EQ (editor.getWidth(), 580);
    EXPECT_EQ (editor.getHeight(), 520);
    EXPECT_FALSE (editor.isResizable());
}

TEST (EditorWindow, PaintPlacesTheControls)
{
    EditorFixture fixture;
    fixture.open();
    fixture.snapshot();

    EXPECT_EQ (fixture.roomSizeKnob().getBounds(), juce::Rectangle<int> (50, 345, 120, 120));
    EXPECT_EQ (fixture.dampingKnob().getBounds(), juce::Rectangle<int> (170, 345, 120, 120));
    EXPECT_EQ (fixture.dryWetKnob().getBounds(), juce::Rectangle<int> (290, 345, 120, 120));
    EXPECT_EQ (fixture.frequencyKnob().getBounds(), juce::Rectangle<int> (410, 345, 120, 120));
    EXPECT_EQ (fixture.themeBox().getBounds(), juce::Rectangle<int> (40, 310, 200, 30));
    // Starts 10 pixels outside the window on the left and ends at y 520, the window's lower edge.
    EXPECT_EQ (fixture.webSiteButton().getBounds(), juce::Rectangle<int> (-10, 490, 200, 30));
    EXPECT_EQ (fixture.webSiteButton().getButtonText(), VENDRILL_MAKER_DOMAIN);
}

TEST (EditorWindow, KnobsAreBoundToTheirParameters)
{
    EditorFixture fixture;
    // Set before the editor exists, so the knob has to pick the value up on opening: 0.25
    // normalised reads 25 on the knob.
    fixture.processor.parameters.getParameter ("lowValue")->setValueNotifyingHost (0.25f);
    fixture.open();

    EXPECT_EQ (fixture.dampingKnob().getValue(), 25.0);
    EXPECT_EQ (fixture.frequencyKnob().getMaximum(), 20000.0);
    EXPECT_EQ (fixture.roomSizeKnob().getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (fixture.roomSizeKnob().getTextBoxPosition(), juce::Slider::NoTextBox);

    // The other direction: moving the knob writes the parameter, read back here in the knob's own
    // units.
    fixture.roomSizeKnob().setValue (80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("topValue")->load(), 80.0f);
}

TEST (EditorWindow, KnobValueTextCarriesItsSuffix)
{
    EditorFixture fixture;
    fixture.open();

    EXPECT_EQ (fixture.dryWetKnob().getTextFromValue (fixture.dryWetKnob().getValue()), "50.00 %");
    EXPECT_TRUE (fixture.roomSizeKnob().getTextFromValue (10.0).endsWith (" ft"));
    EXPECT_TRUE (fixture.dampingKnob().getTextFromValue (10.0).endsWith (" %"));
    EXPECT_TRUE (fixture.frequencyKnob().getTextFromValue (100.0).endsWith (" hz"));
}

TEST (EditorWindow, OpensOnTheSavedTheme)
{
    EditorFixture fixture;
    auto* theme = fixture.processor.parameters.getParameter ("backColor");
    // setValueNotifyingHost takes a value from 0 to 1, hence the conversion. The parameter counts
    // themes from 0, the box and themeIndex from 1, so 3 opens as id 4.
    theme->setValueNotifyingHost (theme->convertTo0to1 (3.0f));
    fixture.open();

    EXPECT_EQ (fixture.themeBox().getSelectedId(), 4);
    EXPECT_EQ (fixture.themeBox().getText(), "Staccato Background");
    EXPECT_EQ (fixture.processor.themeIndex, 4);
    EXPECT_EQ (fixture.editor->getOtherLookAndFeel().currentBackground.getARGB(), 0xffdaa520u);
}

TEST (EditorWindow, ChoosingAThemeUpdatesIndexAndPopUpColour)
{
    EditorFixture fixture;
    fixture.open();
    fixture.themeBox().setSelectedId (6, juce::sendNotificationSync);

    EXPECT_EQ (fixture.processor.themeIndex, 6);
    EXPECT_EQ (fixture.editor->getOtherLookAndFeel().currentBackground.getARGB(), 0xff5f9ea0u);
    EXPECT_FLOAT_EQ (fixture.processor.parameters.getRawParameterValue ("backColor")->load(), 5.0f);
}

/** Equal but for the rounding of blending and pre-multiplied alpha. */
testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected)
{
    // Each colour channel may be off by 2 of 255; alpha has to match exactly.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };

    if (actual.getAlpha() == expected.getAlpha() && near (actual.getRed(), expected.getRed()) &&
        near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

struct ThemeCase
{
    int themeIndex;
    juce::uint32 background;
    juce::uint32 curve;
};

class ThemeColours : public testing::TestWithParam<ThemeCase>
{
};

TEST_P (ThemeColours, FillTheWindowAndDrawTheCurve)
{
    const auto [themeIndex, background, curve] = GetParam();
    EditorFixture fixture;
    fixture.open();
    // Written straight into the processor, past the box and the parameter, so that only the
    // painting is under test.
    fixture.processor.themeIndex = themeIndex;

    // A gently sloping frame so no smoothing rule fires; the curve then sits at level 0.5.
    for (size_t i = 0; i < fixture.processor.scopeLevels.size(); ++i)
        fixture.processor.scopeLevels[i] = 0.5f + (float) i * 1.0e-6f;

    fixture.frame();
    const auto image = fixture.snapshot();
    // A corner pixel clear of texts, controls and curve shows the plain background.
    EXPECT_TRUE (closeTo (image.getPixelAt (5, 5), juce::Colour (background)));

    // The 2-pixel stroke centred on y 150 fully covers row 149.
    EXPECT_TRUE (closeTo (image.getPixelAt (x0 + 256, 149), juce::Colour (curve)));
}

INSTANTIATE_TEST_SUITE_P (Themes, ThemeColours,
                          testing::Values (ThemeCase { 1, 0xff4682b4, 0xff000000 }, ThemeCase { 2, 0xff663399, 0xffffffff },
                                           ThemeCase { 3, 0xffa52a2a, 0xffffffff }, ThemeCase { 4, 0xffdaa520, 0xff000000 },
                                           ThemeCase { 5, 0xffff1493, 0xffffffff }, ThemeCase { 6, 0xff5f9ea0, 0xff000000 }),
                          [] (const auto& test) { return "Theme" + std::to_string (test.param.themeIndex); });

TEST (EditorWindow, NoSelectionFillsHalfTransparentSteelBlueAndOutOfRangeFillsNothing)
{
    EditorFixture fixture;
    fixture.open();

    // The alpha can be read off because the snapshot starts out transparent; index 9 below leaves
    // it that way.
    fixture.processor.themeIndex = 0;
    EXPECT_EQ (fixture.snapshot().getPixelAt (5, 5).getAlpha(), 0x80);

    fixture.processor.themeIndex = 9;
    EXPECT_EQ (fixture.snapshot().getPixelAt (5, 5).getAlpha(), 0);
}

/** True when some pixel of the area differs clearly from the theme background. */
bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The three channel differences are summed: black on steel blue gives 70 + 130 + 180 =
            // 380, so a little over a tenth of full ink passes the limit of 40, while small
            // rounding differences do not.
            const auto difference = std::abs (pixel.getRed() - background.getRed()) + std::abs (pixel.getGreen() - background.getGreen()) +
                                    std::abs (pixel.getBlue() - background.getBlue());
            if (difference > 40)
                return true;
        }
    return false;
}

TEST (EditorWindow, TextsAppearInTheirBoxes)
{
    EditorFixture fixture;
    fixture.open();
    fixture.processor.themeIndex = 1;
    const auto image = fixture.snapshot();
    const juce::Colour steelBlue (0xff4682b4);

    EXPECT_TRUE (hasInk (image, { 0, 30, 580, 30 }, steelBlue)) << "title";
    EXPECT_TRUE (hasInk (image, { 50, 450, 120, 30 }, steelBlue)) << "Room Size caption";
    EXPECT_TRUE (hasInk (image, { 410, 310, 120, 30 }, steelBlue)) << "HighPass Filter heading";
    EXPECT_TRUE (hasInk (image, { 190, 490, 160, 30 }, steelBlue)) << "version line";
    EXPECT_FALSE (hasInk (image, { 550, 60, 30, 240 }, steelBlue)) << "right margin stays empty";
    EXPECT_EQ (fixture.editor->getVersionText(), expectedVersionLine);
}

TEST (SpectrumDrawing, SilenceDrawsTheCurveOnTheBaseline)
{
    EditorFixture fixture;
    fixture.open();
    fixture.processor.themeIndex = 1;
    // No frame is run first, so this paints the levels the editor starts with.
    const auto image = fixture.snapshot();

    // Black curve on theme 1: nothing dark above the baseline, the stroke along it.
    for (int y = 12; y < baselineY - 2; ++y)
        for (int x = x0 + 2; x < x0 + 510; ++x)
            ASSERT_GT (image.getPixelAt (x, y).getBrightness(), 0.3f) << x << "," << y;

    // The 2-pixel stroke centred on y 290 covers row 289.
    EXPECT_LT (image.getPixelAt (x0 + 200, baselineY - 1).getBrightness(), 0.1f);
}

std::array<float, 5> firstPoints (PluginAudioProcessorEditor& editor)
{
    const auto& levels = editor.getDisplayedLevels();
    return { levels[0], levels[1], levels[2], levels[3], levels[4] };
}

TEST (SpectrumDrawing, SmoothingFillsHolesAndFlattensSteps)
{
    struct Case
    {
        std::array<float, 4> frame;
        std::array<float, 4> drawn;
    };

    // In the first case the hole between two levels of 0.4 is filled to 0.4, and the 0.4 after it
    // falls to 0.2. In the second the middle 0.2, two points ahead of the step to 0.6, falls to
    // 0.1.
    for (const auto& [frame, drawn] : { Case { { 0.4f, 0.0f, 0.4f, 0.0f }, { 0.4f, 0.4f, 0.2f, 0.0f } },
                                        Case { { 0.2f, 0.2f, 0.2f, 0.6f }, { 0.2f, 0.1f, 0.2f, 0.6f } } })
    {
        // A new editor for each case: falling points decay from what was drawn before, so a reused
        // one would mix the first case into the second.
        EditorFixture fixture;
        fixture.open();
        // Starts at index 1, so the first level of the case has a neighbour on its left; the check
        // below uses the same offset.
        std::copy (frame.begin(), frame.end(), fixture.processor.scopeLevels.begin() + 1);
        fixture.frame();

        const auto points = firstPoints (*fixture.editor);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (points[i + 1], drawn[i]) << "point " << i + 1;
    }
}

TEST (SpectrumDrawing, FallingPointsDecayAQuarterOfTheWayPerFrame)
{
    EditorFixture fixture;
    fixture.open();
    auto& levels = fixture.processor.scopeLevels;
    levels[100] = 0.8f;
    fixture.frame();
    EXPECT_FLOAT_EQ (fixture.editor->getDisplayedLevels()[100], 0.8f);

    levels[100] = 0.0f;

    // Each value is 0.75 of the one before: 0.8, 0.6, 0.45, 0.3375.
    for (auto expected : { 0.6f, 0.45f, 0.3375f })
    {
        fixture.frame();
        EXPECT_FLOAT_EQ (fixture.editor->getDisplayedLevels()[100], expected);
    }

    levels[100] = 0.9f;
    fixture.frame();
    EXPECT_FLOAT_EQ (fixture.editor->getDisplayedLevels()[100], 0.9f) << "a rising point is drawn at once";
}

/** Paints between frames (a hovered button, a value bubble) draw the curve as it stands: the
    decay is the same with or without them. */
TEST (SpectrumDrawing, ExtraPaintsDoNotSpeedTheDecay)
{
    EditorFixture plain, busy;
    for (auto* fixture : { &plain, &busy })
    {
        fixture->open();
        fixture->processor.scopeLevels[100] = 0.8f;
        fixture->frame();
        fixture->processor.scopeLevels[100] = 0.0f;
    }

    for (int frame = 0; frame < 10; ++frame)
    {
        plain.frame();
        busy.frame();
        // Three more paints per frame, and a partial repaint request after them; none of these may
        // move the levels.
        for (int extra = 0; extra < 3; ++extra)
            busy.snapshot();
        busy.editor->repaint (busy.themeBox().getBounds());

        ASSERT_EQ (busy.editor->getDisplayedLevels()[100], plain.editor->getDisplayedLevels()[100]) << "frame " << frame;
    }

    // Ten frames leave 0.8 * 0.75^10, about 0.045. Without this check two windows that decay
    // equally but at a wrong rate would pass.
    EXPECT_NEAR (plain.editor->getDisplayedLevels()[100], 0.8f * std::pow (0.75f, 10.0f), 1.0e-6f);
}

TEST (SpectrumDrawing, OutOfRangeLevelsAreResetInTheProcessor)
{
    EditorFixture fixture;
    fixture.open();
    // One value on each side of the 0 to 1 range. The frame sets them to 0 in the processor's own
    // array, not just in the drawn copy.
    fixture.processor.scopeLevels[10] = 1.5f;
    fixture.processor.scopeLevels[11] = -0.5f;
    fixture.frame();
    EXPECT_EQ (fixture.processor.scopeLevels[10], 0.0f);
    EXPECT_EQ (fixture.processor.scopeLevels[11], 0.0f);
}

/** A host that switches the plug-in off and on prepares it on a thread of its own; the spectrum
    the window shows starts again from nothing at the window's next frame. */
TEST (SpectrumDrawing, PreparationOnAHostThreadClearsTheLevelsAtTheNextFrame)
{
    EditorFixture fixture;
    fixture.open();
    fixture.processor.scopeLevels.fill (0.5f);
    fixture.frame();

    std::thread host ([&] { fixture.processor.prepareToPlay (48000.0, 256); });
    // Joined before anything is read, so the checks do not race with the preparation.
    host.join();
    EXPECT_EQ (fixture.processor.scopeLevels[100], 0.5f) << "the host's thread leaves the levels alone";

    // The clearing happens here, on the thread that runs the editor.
    fixture.frame();
    for (auto level : fixture.processor.scopeLevels)
        ASSERT_EQ (level, 0.0f);
}

TEST (SpectrumDrawing, KeyboardHasSixtyFourWhiteAndFortyFiveBlackKeys)
{
    EditorFixture fixture;
    fixture.open();
    const auto image = fixture.snapshot();
    const juce::Colour whiteKey (0xfff5f5f5);

    int whiteKeys = 0, blackKeys = 0;
    std::vector<int> firstBlackKeys;

    // Seven white keys make an octave, with black keys after the 1st, 2nd, 4th, 5th and 6th. 64
    // white keys are nine octaves and one key, hence 9 * 5 = 45 black ones.
    for (int key = 0; key < 64; ++key)
    {
        // Lower half of a white key, below any black key.
        whiteKeys += image.getPixelAt (x0 + 8 * key + 3, 305) == whiteKey;

        // The top of the gap after white key j is covered when a black key straddles it.
        if (image.getPixelAt (x0 + 8 * key + 6, 295) == juce::Colours::black)
        {
            ++blackKeys;
            if (firstBlackKeys.size() < 8)
                firstBlackKeys.push_back (key);
        }
    }

    EXPECT_EQ (whiteKeys, 64);
    EXPECT_EQ (blackKeys, 45);
    EXPECT_EQ (firstBlackKeys, (std::vector<int> { 0, 1, 3, 4, 5, 7, 8, 10 }));
    EXPECT_EQ (image.getPixelAt (x0 + 8 * 61 + 6, 295), juce::Colours::black) << "last black key";
    // Key 62 is the seventh of its octave (62 = 8 * 7 + 6), so no black key follows it.
    EXPECT_EQ (image.getPixelAt (x0 + 8 * 62 + 6, 295), whiteKey);
}

TEST (EditorTimer, RepaintsWhileAudioRunsAndCountsIdleTicks)
{
    EditorFixture fixture;
    auto& editor = fixture.open();

    // A tick that finds this flag up clears it and sets the idle count to 0; a tick that finds it
    // down adds one.
    fixture.processor.blockProcessed = true;
    editor.timerCallback();
    EXPECT_EQ (editor.getIdleCount(), 0);
    EXPECT_FALSE (fixture.processor.blockProcessed);

    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ (editor.getIdleCount(), 2);

    fixture.processor.blockProcessed = true;
    editor.timerCallback();
    EXPECT_EQ (editor.getIdleCount(), 0);
}

TEST (EditorTimer, TurnsAWaitingBlockIntoAFrameAndReleasesIt)
{
    EditorFixture fixture;
    auto& editor = fixture.open();

    // Runs to fftSize inclusive, one sample more than a block holds, and the flag asserted below
    // is up by then.
    for (int i = 0; i <= PluginAudioProcessor::fftSize; ++i)
        fixture.processor.pushSampleToFifo (std::sin ((float) i * 0.5f));

    ASSERT_TRUE (fixture.processor.fftBlockReady);
    editor.timerCallback();

    EXPECT_FALSE (fixture.processor.fftBlockReady);
    EXPECT_GT (*std::max_element (fixture.processor.scopeLevels.begin(), fixture.processor.scopeLevels.end()), 0.5f);
}
} // namespace

namespace
{
/** Stands in for the window's cached image to record which areas get repainted. The window
    owns it once attached. */
struct RepaintRecorder : juce::CachedComponentImage
{
    static RepaintRecorder& attachTo (juce::Component& watched)
    {
        // The component takes ownership through setCachedComponentImage and deletes the recorder
        // itself, so the returned reference is good only while the window lives and must not be
        // deleted.
        auto* recorder = new RepaintRecorder (watched);
        // JUCE drops repaint requests for a component that is not visible, so without this nothing
        // would be counted.
        watched.setVisible (true);
        watched.setCachedComponentImage (recorder);
        recorder->wholeWindow = 0; // attaching invalidates once
        return *recorder;
    }

    explicit RepaintRecorder (juce::Component& watched) :
        component (watched)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeWindow;
        // True tells JUCE to pass the repaint on to the window as well.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // One rectangle over the full bounds is counted like invalidateAll, so both kinds of full
        // repaint add to wholeWindow.
        if (area.contains (component.getLocalBounds()))
            ++wholeWindow;
        else
            partialAreas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    int wholeWindow = 0;
    juce::RectangleList<int> partialAreas;
};

TEST (EditorRepaints, KnobMovesRepaintOnlyAfterTwoIdleTicks)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    fixture.snapshot();
    auto& recorder = RepaintRecorder::attachTo (editor);

    // This tick leaves the idle count at 0. The ticks below raise it to 1 and 2 without
    // repainting, and only at 2 does a knob movement repaint by itself.
    fixture.processor.blockProcessed = true;
    editor.timerCallback();
    EXPECT_EQ (recorder.wholeWindow, 1) << "a processed block repaints";

    fixture.dryWetKnob().setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (recorder.wholeWindow, 1) << "audio running: the timer repaints";

    editor.timerCallback();
    fixture.dryWetKnob().setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (recorder.wholeWindow, 1) << "first idle tick";

    editor.timerCallback();
    fixture.dryWetKnob().setValue (30.0, juce::sendNotificationSync);
    EXPECT_EQ (recorder.wholeWindow, 2) << "idle for two ticks";
}

/** No audio runs: a theme chosen in the box, or set by the host's automation, repaints the whole
    window at once, in the new colour. */
TEST (EditorRepaints, ThemeChangeWithoutAudioRepaintsTheWholeWindow)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    fixture.snapshot();
    auto& recorder = RepaintRecorder::attachTo (editor);

    fixture.themeBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (fixture.processor.themeIndex, 5);
    EXPECT_EQ (recorder.wholeWindow, 1);
    EXPECT_EQ (fixture.snapshot().getPixelAt (2, 2).getARGB(), 0xffff1493u) << "Crescendo fills the corner";

    // The host's automation reaches the box asynchronously, as in a host.
    auto* theme = fixture.processor.parameters.getParameter ("backColor");
    // Parameter value 2 stands for theme 3, which the pump below waits for.
    theme->setValueNotifyingHost (theme->convertTo0to1 (2.0f));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.processor.themeIndex == 3; }, 2000));
    EXPECT_EQ (recorder.wholeWindow, 2);
    EXPECT_EQ (fixture.snapshot().getPixelAt (2, 2).getARGB(), 0xffa52a2au) << "Rhapsody fills the corner";
}

/** Audio stops: the curve falls frame by frame, as it falls while silent audio runs, to the
    baseline; then the timer repaints nothing more, until audio runs again. */
TEST (EditorRepaints, CurveFallsToRestWhenAudioStopsAndThenNothingRepaints)
{
    EditorFixture stopped, silent;
    auto& editor = stopped.open();
    silent.open();
    auto& recorder = RepaintRecorder::attachTo (editor);

    for (auto* fixture : { &stopped, &silent })
    {
        // 0.6 times a squared sine: smooth humps between 0 and 0.6, inside the range a frame
        // accepts.
        for (size_t i = 0; i < fixture->processor.scopeLevels.size(); ++i)
            fixture->processor.scopeLevels[i] = 0.6f * std::sin ((float) i * 0.05f) * std::sin ((float) i * 0.05f);
        fixture->frame();
    }

    const auto highest = [] (PluginAudioProcessorEditor& e)
    { return *std::max_element (e.getDisplayedLevels().begin(), e.getDisplayedLevels().end()); };
    const auto peak = highest (editor);
    ASSERT_GT (peak, 0.5f);

    // Until audio has been away for half a second, a block may just be late: nothing moves.
    for (int tick = 0; tick < 14; ++tick)
        editor.timerCallback();
    EXPECT_EQ (highest (editor), peak);

    const auto repaintsBefore = recorder.wholeWindow;
    int falling = 0;

    // Ends at the first tick that repaints nothing, so falling counts the ticks that did. The
    // limit of 200 only stops a curve that would never settle.
    for (; falling < 200; ++falling)
    {
        const auto repaints = recorder.wholeWindow;
        editor.timerCallback();

        if (recorder.wholeWindow == repaints)
            break;

        // The stopped window falls exactly as one whose audio plays silence.
        silent.processor.scopeLevels.fill (0.0f);
        silent.frame();
        // Exact equality on each frame: the timer's fall takes the same steps as frames of
        // silence.
        ASSERT_EQ (editor.getDisplayedLevels(), silent.editor->getDisplayedLevels()) << "frame " << falling;
    }

    // A peak near 0.6 stands 168 pixels high; 168 * 0.75^n drops below 0.05 pixels at n = 29, well
    // within these bounds.
    EXPECT_GE (falling, 25) << "a quarter of the way a frame takes dozens of frames";
    EXPECT_LT (falling, 60);
    EXPECT_LT (highest (editor) * 280.0f, 0.05f) << "at rest the curve lies on the baseline";
    EXPECT_EQ (recorder.wholeWindow - repaintsBefore, falling);

    for (int i = 0; i < 100; ++i)
        editor.timerCallback();
    EXPECT_EQ (recorder.wholeWindow - repaintsBefore, falling) << "at rest, no more repaints";

    stopped.frame();
    EXPECT_EQ (recorder.wholeWindow - repaintsBefore, falling + 1) << "audio again repaints";
}
} // namespace

namespace
{
juce::Image paintInto (PluginAudioProcessorEditor& editor, bool cached)
{
    // Cleared and held in memory, so both ways of painting start from the same transparent pixels.
    // Calling paint directly leaves the child components out.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);

    if (cached)
        editor.paint (g);
    else
        editor.paintUncached (g);

    return image;
}

TEST (EditorPaintCache, DrawsTheSamePixelsAsPaintingEverything)
{
    EditorFixture cachedFixture, directFixture;
    auto& cached = cachedFixture.open();
    auto& direct = directFixture.open();
    // A fixed seed gives the same levels on every run.
    juce::Random random (4);

    for (int frame = 0; frame < 12; ++frame)
    {
        // New levels every frame, a theme change and an update notice on the way.
        const auto theme = 1 + frame / 3;
        // Themes change at frames 3, 6 and 9; the two frames after each change can use what the
        // cache kept.
        cachedFixture.processor.themeIndex = directFixture.processor.themeIndex = theme;
        for (size_t i = 0; i < cachedFixture.processor.scopeLevels.size(); ++i)
            cachedFixture.processor.scopeLevels[i] = directFixture.processor.scopeLevels[i] = random.nextFloat();
        // Frame 7 lies inside theme 3, which covers frames 6 to 8, so the notice alone has to
        // bring the cached picture up to date.
        if (frame == 7)
        {
            cached.showPublishedVersion ("9.9.9");
            direct.showPublishedVersion ("9.9.9");
        }

        cachedFixture.frame();
        directFixture.frame();
        const auto a = paintInto (cached, true), b = paintInto (direct, false);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                ASSERT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << "frame " << frame << " at " << x << "," << y;
    }
}
} // namespace

namespace
{
/** A host's window as JUCE's wrappers make one: sized to the editor as its parent sees it. */
juce::Rectangle<int> sizeInTheHost (juce::Component& editor)
{
    juce::Component host;
    host.addAndMakeVisible (editor);
    const auto area = host.getLocalArea (&editor, editor.getLocalBounds());
    host.removeChildComponent (&editor);
    return area;
}

/** Each window size scales the whole window, times the host's scale, up to a device scale of
    4, and keeps its layout: the editor's own bounds and its controls' stay where they were. */
TEST (EditorWindowSize, EachSizeTimesTheHostScaleScalesTheWholeWindow)
{
    const std::tuple<float, int, int, int> cases[] {
        { 1.0f, 100, 580, 520 },
        { 1.0f, 125, 725, 650 },
        { 1.0f, 150, 870, 780 },
        { 1.0f, 175, 1015, 910 },
        { 1.0f, 200, 1160, 1040 },
        { 1.5f, 100, 870, 780 },
        { 2.0f, 100, 1160, 1040 },
        { 1.5f, 200, 1740, 1560 },
        { 2.0f, 150, 1740, 1560 },
        { 2.0f, 200, 2320, 2080 }, // the largest device scale, 4
        { 4.0f, 100, 2320, 2080 },
        { 4.0f, 200, 2320, 2080 }, // 8 asked, held at 4
        { 3.0f, 175, 2320, 2080 },
        { 0.0f, 150, 870, 780 },
        { -2.0f, 100, 580, 520 },
        { 100.0f, 100, 580, 520 },
        { std::numeric_limits<float>::quiet_NaN(), 125, 725, 650 },
    };

    for (const auto& [hostScale, percent, width, height] : cases)
    {
        SCOPED_TRACE (juce::String (hostScale) + " x " + juce::String (percent) + " %");
        EditorFixture fixture;
        auto& editor = fixture.open();
        editor.setScaleFactor (hostScale);
        editor.setWindowSizePercent (percent);
        fixture.snapshot();

        EXPECT_EQ (sizeInTheHost (editor), juce::Rectangle<int> (width, height));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (580, 520));
        EXPECT_EQ (fixture.roomSizeKnob().getBounds(), juce::Rectangle<int> (50, 345, 120, 120));
        EXPECT_EQ (fixture.processor.windowSizePercent, percent);
    }
}

TEST (EditorWindowSize, OnlyTheOfferedSizesAreTaken)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    editor.setWindowSizePercent (150);

    for (const auto percent : { 0, 99, 101, 250, -150, 1000000 })
    {
        editor.setWindowSizePercent (percent);
        EXPECT_EQ (editor.getWindowSizePercent(), 150) << percent;
        EXPECT_EQ (sizeInTheHost (editor), juce::Rectangle<int> (870, 780)) << percent;
    }
}

/** A host that gives the window another size than it asked for (one that refuses to grow, or
    resizes its window itself) sees the whole window scaled to fit that size, layout unchanged;
    sizes too small to show anything are ignored. Wrappers set the editor's bounds in its own
    points: the host's pixels over the editor's scale. */
TEST (EditorWindowSize, AWindowSizeTheHostChoosesIsFittedWhole)
{
    const std::tuple<int, int, int, int, int> cases[] {
        { 200, 290, 260, 580, 520 }, // asked for 1160 x 1040, given 580 x 520
        { 200, 400, 260, 580, 520 }, // given 800 x 520: the height decides
        { 100, 870, 780, 870, 780 }, // a host that made its window larger
        { 150, 2, 2, 870, 780 },     // nothing to show: the size stays
        { 100, 581, 521, 580, 520 }, // a point of rounding: no change
    };

    for (const auto& [percent, givenWidth, givenHeight, width, height] : cases)
    {
        SCOPED_TRACE (juce::String (givenWidth) + " x " + juce::String (givenHeight) + " at " + juce::String (percent) + " %");
        EditorFixture fixture;
        auto& editor = fixture.open();
        editor.setWindowSizePercent (percent);
        editor.setBounds (0, 0, givenWidth, givenHeight);

        EXPECT_EQ (sizeInTheHost (editor), juce::Rectangle<int> (width, height));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (580, 520));
        EXPECT_EQ (editor.getWindowSizePercent(), percent) << "the user's choice stays";
    }
}

/** A host whose window does not follow the size asked for (a host that refuses the resize)
    gets the whole window fitted into the window it kept; the user's choice stays. */
TEST (EditorWindowSize, AHostWindowThatStaysSmallGetsTheWholeWindowFitted)
{
    EditorFixture fixture;
    auto& editor = fixture.open();
    juce::Component host;
    host.setSize (580, 520);
    host.addAndMakeVisible (editor);

    editor.setWindowSizePercent (200);
    pumpMessagesUntil ([&] { return editor.getBoundsInParent().getWidth() <= 580; }, 2000);

    EXPECT_EQ (editor.getBoundsInParent(), juce::Rectangle<int> (580, 520));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (580, 520));
    EXPECT_EQ (editor.getWindowSizePercent(), 200);
    host.removeChildComponent (&editor);
}

/** The window opens at the size the state holds; a state loaded while it is open (a preset)
    leaves the window as it is, and is saved with the window's own size. */
TEST (EditorWindowSize, OpensAtTheSavedSizeAndAPresetLoadedMeanwhileLeavesIt)
{
    EditorFixture fixture;
    fixture.processor.windowSizePercent = 175;
    auto& editor = fixture.open();
    EXPECT_EQ (sizeInTheHost (editor), juce::Rectangle<int> (1015, 910));

    PluginAudioProcessor other;
    other.windowSizePercent = 100;
    other.parameters.getParameter ("topValue")->setValueNotifyingHost (0.1f);
    juce::MemoryBlock preset;
    other.getStateInformation (preset);

    fixture.processor.setStateInformation (preset.getData(), (int) preset.getSize());
    EXPECT_EQ (editor.getWindowSizePercent(), 175);
    EXPECT_EQ (fixture.processor.windowSizePercent, 175);
    EXPECT_NEAR (fixture.parameter ("topValue").getValue(), 0.1f, 1e-6f) << "the preset's parameters load";

    fixture.editor.reset();
    fixture.processor.setStateInformation (preset.getData(), (int) preset.getSize());
    EXPECT_EQ (fixture.processor.windowSizePercent, 100) << "with the window closed, as a session loads";
}
} // namespace

namespace
{
/** Aligned 2 x 2 blocks of the image whose four pixels are not all the same colour: none in a
    picture scaled up from half its resolution, many where text and curves are drawn at it. */
int mixedBlocks (const juce::Image& image)
{
    int mixed = 0;

    for (int y = 0; y + 1 < image.getHeight(); y += 2)
        for (int x = 0; x + 1 < image.getWidth(); x += 2)
        {
            const auto corner = image.getPixelAt (x, y).getARGB();
            mixed += image.getPixelAt (x + 1, y).getARGB() != corner || image.getPixelAt (x, y + 1).getARGB() != corner ||
                     image.getPixelAt (x + 1, y + 1).getARGB() != corner;
        }

    return mixed;
}

/** Each pixel of the image as a 2 x 2 block: a picture scaled up, not drawn at its size. */
juce::Image doubled (const juce::Image& image)
{
    juce::Image result (juce::Image::ARGB, image.getWidth() * 2, image.getHeight() * 2, false, juce::SoftwareImageType());

    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
            result.setPixelAt (x, y, image.getPixelAt (x / 2, y / 2));

    return result;
}

/** At 2x, by the user's size or the host's scale, the window is drawn at the device's
    resolution (text, knobs and the spectrum), not scaled up from a 580 x 520 picture; the control
    case, the 1x picture scaled up, has no mixed block at all. */
TEST (EditorWindowSize, AtTwiceTheScaleEveryPartIsDrawnAtTheDeviceResolution)
{
    for (const auto byHost : { false, true })
    {
        SCOPED_TRACE (byHost ? "host scale 2" : "window size 200 %");
        EditorFixture fixture;
        auto& editor = fixture.open();
        for (size_t i = 0; i < fixture.processor.scopeLevels.size(); ++i)
            fixture.processor.scopeLevels[i] = 0.3f + 0.2f * std::sin ((float) i * 0.05f);
        fixture.frame();

        if (byHost)
            editor.setScaleFactor (2.0f);
        else
            editor.setWindowSizePercent (200);

        ASSERT_EQ (editor.getWindowScale(), 2.0f);
        const auto sharp = editor.createComponentSnapshot (editor.getLocalBounds(), true, editor.getWindowScale());
        const auto upscaled = doubled (fixture.snapshot());
        ASSERT_EQ (sharp.getBounds(), upscaled.getBounds());
        EXPECT_EQ (mixedBlocks (upscaled), 0);

        // Title, spectrum and keyboard, knobs and captions, version line: each region on its own.
        const juce::Rectangle<int> regions[] { { 0, 60, 1160, 60 }, { 68, 20, 1024, 600 }, { 80, 680, 1000, 300 }, { 280, 980, 460, 60 } };
        for (const auto& region : regions)
            EXPECT_GT (mixedBlocks (sharp.getClippedImage (region)), region.getWidth() / 4) << region.toString();

        // The keyboard's keys have whole-point edges: drawn at 2x they stay black or the accent
        // colour to the pixel, where a picture scaled up smoothly would blend them.
        const auto accent = editor.getOtherLookAndFeel().accentColour.getARGB();
        int blended = 0;
        for (int y = 580; y < 620; ++y)
            for (int x = 66; x < 1092; ++x)
                blended += sharp.getPixelAt (x, y).getARGB() != 0xff000000 && sharp.getPixelAt (x, y).getARGB() != accent;
        EXPECT_EQ (blended, 0);
    }
}
} // namespace
