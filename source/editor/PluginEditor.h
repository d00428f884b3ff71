#pragma once

#include "KeyboardControls.h"
#include "KeyboardFocus.h"
#include "WindowScale.h"
#include "look_and_feel/OtherLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "update/VersionRequests.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

/** Vendrill's 580 × 520 window: four knobs, the theme selector, the maker's web-site button,
    and painted title, captions, live spectrum and version line. Its layout is fixed; it is
    drawn at the screen's scale times the size the user chooses (100 to 200 %, from a menu on a
    right-click on the background, or Ctrl and +, - and 0), and the host's window follows.

    Message thread only. The timer polls the processor's atomic flags: it turns waiting
    analyser blocks into spectrum frames and moves the curve once a frame, repainting while
    audio runs and, once audio stops, until the curve has fallen to rest. */
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Slider::Listener, public juce::Timer
{
public:
    /** versionAddress is where the update check asks; only tests give another one. */
    PluginAudioProcessorEditor (PluginAudioProcessor&, juce::AudioProcessorValueTreeState&,
                                const juce::URL& versionAddress = defaultVersionAddress());
    ~PluginAudioProcessorEditor() override;

    /** Paints from cached images of the parts that rarely change where the result is the same
        pixel for pixel (an opaque theme at 1x); otherwise as paintUncached, which at any other
        scale draws every part at the device's resolution. Per device pixel that costs less than
        the cached 1x paint (the scaled rows of the paint benchmark). */
    void paint (juce::Graphics&) override;

    /** Draws the whole window directly: background, title, spectrum, captions, version line. */
    void paintUncached (juce::Graphics&);
    /** A size other than the designed one comes from the host: the editor scales to fit it
        whole and keeps its layout (and its own size). */
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    /** The host's scale for its screen, the editor's one entry point for it: JUCE's wrappers call
        it with the VST3 content scale and the LV2 ui:scaleFactor (1 where the host states none),
        and a CLAP wrapper calls it with the scale of set_scale. The window is drawn at it times
        the user's size. At 1 the plug-in builds take the scale of the host's toolkit instead
        (WindowScale); the Standalone too, where JUCE itself follows no display scale. A scale
        outside WindowScale's range counts as 1. Message thread. */
    void setScaleFactor (float newScale) override;

    /** The size the user chose, one of WindowScale::sizePercents (others are ignored); kept in
        the processor, so that the state saves it. Message thread. */
    void setWindowSizePercent (int percent);
    int getWindowSizePercent() const noexcept { return windowSizePercent; }

    /** What one of the window's 580 × 520 points measures in the host's units: the screen's scale
        (the host's, or the toolkit's text scale) times the user's size. */
    float getWindowScale() const noexcept { return windowScale; }

    /** A right-click on the background offers the window sizes; the knobs, the theme box and the
        web-site button keep their own clicks. */
    void mouseDown (const juce::MouseEvent& event) override;

    void timerCallback() override;

    /** Draws the spectrum plot, its curve and the keyboard strip with x0 as the left edge. */
    void drawSpectrum (juce::Graphics& g, int x0);

    /** The spectrum's baseline: level 0, and the top of the keyboard strip. */
    static constexpr int spectrumBaseline = 290;

    /** Shows the update notice when the published version is newer than this one. */
    void showPublishedVersion (const juce::String& publishedVersion);

    static juce::URL defaultVersionAddress();

    const juce::String& getVersionText() const noexcept { return versionText; }
    int getIdleCount() const noexcept { return idleCount; }
    const std::array<float, PluginAudioProcessor::scopePoints>& getDisplayedLevels() const noexcept { return displayedLevels; }
    OtherLookAndFeel& getOtherLookAndFeel() noexcept { return otherLookAndFeel; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void setUpKnob (KeyboardKnob& knob, std::unique_ptr<SliderAttachment>& attachment, const char* parameterId, const char* suffix);

    /** Keyboard and screen-reader access for a control: its name, its place in the Tab order
        (the window's visual order) and a focus outline; clicks focus it through keyboardFocus,
        which keeps the outline for the keyboard. */
    static void makeAccessible (juce::Component& control, const juce::String& title, int focusOrder);
    void themeChanged();
    void layOutChildren();

    /** The window's drawing steps, with the caller's spectrum drawing at its place in them. */
    void drawWindow (juce::Graphics& g, const std::function<void()>& drawSpectrumPart);
    int spectrumLeftEdge() const;

    void drawPlotBackground (juce::Graphics& g, int x0) const;
    void drawSpectrumCurve (juce::Graphics& g, int x0);
    void drawKeyboard (juce::Graphics& g, int x0, int top) const;

    /** Smooths the latest frame, lets falling points decay and stores the levels to draw; once
        a timer frame. Returns how far the level that moved most moved. */
    float advanceDisplayedLevels();

    /** Plug-in builds, not the Standalone nor an editor that tests or tools make. */
    bool isInAPluginHost() const;

    /** The screen's scale in the editor's transform: the host's; where it states none, in
        plug-in builds the toolkit's text scale, in the Standalone the toolkit's window scale too
        where JUCE reads no display scale (a virtual display), times its text scale. And the
        scale JUCE draws the window at outside that transform (the toolkit's window scale as the
        desktop scale in plug-in builds, the Standalone's display scale), which the device
        scale's ceiling counts. Message thread. */
    struct ScreenScale
    {
        float inTransform = 1.0f, outside = 1.0f;
    };
    ScreenScale screenScale() const;
    void applyScale();

    /** Where the host states no scale, the toolkit's window scale becomes JUCE's desktop scale
        in plug-in builds (and 1 again once a host states one). */
    void applyDesktopScale();

    /** Makes the editor's native window fill the host's where the host made that the toolkit's
        window scale larger than ours (see fitTheHostWindow). */
    void fitTheHostWindow();

    /** Where the window around the editor stayed smaller than the editor asked for, fits the
        editor whole into it (through resized). */
    void fitTheParent();

    /** Runs the step from the message loop, unless the editor has gone by then. */
    void callLater (void (PluginAudioProcessorEditor::*step)());
    void showWindowSizeMenu();
    bool takeWindowSizeKey (const juce::KeyPress& key);

    bool canUseCachedBackdrop (juce::Graphics& g) const;
    void refreshBackdrop();

    static constexpr int keyboardWidth = PluginAudioProcessor::scopePoints + 1, keyboardHeight = 20;

    juce::AudioProcessorValueTreeState& valueTreeState;
    PluginAudioProcessor& audioProcessor;
    OtherLookAndFeel otherLookAndFeel;

    KeyboardKnob roomSizeSlider, dryWetSlider, dampingSlider, frequencySlider;
    ThemeBox backgroundBox { {} };
    KeyboardButton webSiteButton;
    SpectrumElement spectrumElement;
    KeyboardFocus keyboardFocus { *this };

    std::unique_ptr<SliderAttachment> roomSizeAttachment, dryWetAttachment, dampingAttachment, frequencyAttachment;
    std::unique_ptr<ComboBoxAttachment> backgroundAttachment;

    /** The host's stated scale (1 for none) and the user's size in percent. */
    float hostScale = 1.0f;
    int windowSizePercent = 100;
    float windowScale = 1.0f;

    /** Consecutive timer ticks without a processed block; knob moves repaint only when idle. */
    int idleCount = 0;

    /** Half a second without a block: longer than hosts' blocks, so audio counts as stopped. */
    static constexpr int idleTicksUntilStopped = 15;

    /** A frame that moves no level further than this (a hundredth of a pixel) leaves the curve
        at rest: the timer stops repainting until audio runs again. */
    static constexpr float restingMovement = 3.5e-5f;

    /** True while the curve stands still with no audio running. */
    bool curveAtRest = true;

    /** This paint's smoothed levels, the levels drawn, and those drawn by the previous paint
        (the memory of the decay). Entry 0 is never written. */
    std::array<float, PluginAudioProcessor::scopePoints> smoothedLevels {}, displayedLevels {}, previousLevels {};

    juce::String versionText;
    int topOffset = 0;
    juce::SharedResourcePointer<SharedCustomTypeface> customTypeface;
    juce::Font editorFont;

    /** What the backdrop image shows; it is redrawn when any of these change. */
    struct BackdropKey
    {
        int themeIndex = -1;
        juce::String versionText;
        int width = 0, height = 0;

        bool operator== (const BackdropKey& other) const
        {
            return themeIndex == other.themeIndex && versionText == other.versionText && width == other.width && height == other.height;
        }
    };

    /** Everything but the curve and the keyboard (fill, title, plot gradient, captions, version
        line), and the keyboard strip: opaque images reused while their key holds. */
    juce::Image backdrop, keyboard;
    BackdropKey backdropKey;

    juce::SharedResourcePointer<VersionRequests> versionRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
