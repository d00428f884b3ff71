#include "PluginEditor.h"
#include "processor/ParameterLayout.h"
#include "update/UpdateCheck.h"

namespace
{
// About 30 ticks a second (1000 / 33); idleCount is counted in these ticks.
constexpr int frameIntervalMs = 33;
constexpr int valuePopupTimeoutMs = 2000;

/** The platform the window runs on, as its version line names it: "Mac" on a Mac, "Linux" on
    Linux (JUCE's BSD build counts as Linux too), "Win" on Windows and anything else. */
const char* platformWord()
{
    const auto type = juce::SystemStats::getOperatingSystemType();

    if ((type & juce::SystemStats::MacOSX) != 0)
        return "Mac";

    if (type == juce::SystemStats::Linux)
        return "Linux";

    return "Win";
}

juce::String versionLine() { return juce::String ("Version ") + JucePlugin_VersionString + " " + platformWord(); }
} // namespace

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& owner, juce::AudioProcessorValueTreeState& state,
                                                        const juce::URL& versionAddress) :
    AudioProcessorEditor (owner),
    valueTreeState (state),
    audioProcessor (owner),
    webSiteButton (VENDRILL_MAKER_DOMAIN),
    editorFont (customTypeface->typeface)
{
    audioProcessor.applyPendingSpectrumReset();
    startTimer (frameIntervalMs);
    setResizable (false, false);
    setSize (audioProcessor.editorWidth, audioProcessor.editorHeight);

    setUpKnob (roomSizeSlider, roomSizeAttachment, ParameterIds::roomSize, " ft");
    setUpKnob (dryWetSlider, dryWetAttachment, ParameterIds::dryWet, " %");
    setUpKnob (dampingSlider, dampingAttachment, ParameterIds::damping, " %");
    setUpKnob (frequencySlider, frequencyAttachment, ParameterIds::frequency, " hz");

    for (int i = 0; i < themeNames.size(); ++i)
        backgroundBox.addItem (themeNames[i] + " Background", i + 1);

    backgroundBox.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (backgroundBox);
    backgroundBox.onChange = [this] { themeChanged(); };
    // The attachment's first update selects the saved theme and so sets themeIndex.
    backgroundAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, ParameterIds::backColor, backgroundBox);

    addAndMakeVisible (webSiteButton);
    webSiteButton.onClick = [] { juce::URL (juce::String ("https://") + VENDRILL_MAKER_DOMAIN).launchInDefaultBrowser(); };

    // Tab and Shift+Tab follow the window from top to bottom, left to right.
    makeAccessible (backgroundBox, "Background theme", 1);
    makeAccessible (roomSizeSlider, "Room Size", 2);
    makeAccessible (dampingSlider, "Damping", 3);
    makeAccessible (dryWetSlider, "Dry/Wet", 4);
    makeAccessible (frequencySlider, "Frequency", 5);
    makeAccessible (webSiteButton, juce::String ("Open the ") + VENDRILL_MAKER_DOMAIN + " web site", 6);
    addAndMakeVisible (spectrumElement);
    setTitle ("Vendrill");
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    versionText = versionLine();
    topOffset = getHeight() / 2 - 180;
    setLookAndFeel (&otherLookAndFeel);

    keyboardFocus.onOtherKey = [this] (const juce::KeyPress& key) { return takeWindowSizeKey (key); };
    ++audioProcessor.openEditorCount;
    windowSizePercent = WindowScale::isSizePercent (audioProcessor.windowSizePercent) ? audioProcessor.windowSizePercent.load() : 100;
    applyScale();
    callLater (&PluginAudioProcessorEditor::applyDesktopScale);

    // The window opens at once; a newer version, if any, replaces the line when it arrives.
    versionRequests->request (versionAddress,
                              [safeThis = juce::Component::SafePointer<PluginAudioProcessorEditor> (this)] (const juce::String& reply)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->showPublishedVersion (reply);
                              });
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();
    --audioProcessor.openEditorCount;
}

juce::URL PluginAudioProcessorEditor::defaultVersionAddress() { return UpdateCheck::latestVersionAddress(); }

void PluginAudioProcessorEditor::makeAccessible (juce::Component& control, const juce::String& title, int focusOrder)
{
    control.setTitle (title);
    control.setWantsKeyboardFocus (true);
    // KeyboardFocus moves focus on a click itself, after hiding the outlines, so JUCE's own grab
    // is off.
    control.setMouseClickGrabsKeyboardFocus (false);
    control.setExplicitFocusOrder (focusOrder);
    control.setHasFocusOutline (true);
}

void PluginAudioProcessorEditor::setUpKnob (KeyboardKnob& knob, std::unique_ptr<SliderAttachment>& attachment, const char* parameterId,
                                            const char* suffix)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setPopupDisplayEnabled (true, true, this, valuePopupTimeoutMs);
    knob.setTextValueSuffix (suffix);
    addAndMakeVisible (knob);
    attachment = std::make_unique<SliderAttachment> (valueTreeState, parameterId, knob);
    // Added after the attachment so that its initial update does not count as a change.
    knob.addListener (this);
}

void PluginAudioProcessorEditor::themeChanged()
{
    // The id, counted from 1, is used directly as the index into backgroundColours.
    audioProcessor.themeIndex = backgroundBox.getSelectedId();
    otherLookAndFeel.currentBackground = otherLookAndFeel.backgroundColours[audioProcessor.themeIndex];

    // The whole window takes the new colours at once, whether or not audio runs.
    repaint();
}

void PluginAudioProcessorEditor::showPublishedVersion (const juce::String& publishedVersion)
{
    if (! UpdateCheck::isNewer (publishedVersion, JucePlugin_VersionString))
        return;

    // The text is part of the cached backdrop's key, so the next paint redraws that image.
    versionText = "New version available " + publishedVersion.trim();
    repaint();
}

void PluginAudioProcessorEditor::timerCallback()
{
    audioProcessor.applyPendingSpectrumReset();
    // Reads and clears in one step, so a block finishing in between is not lost.
    const auto audioRuns = audioProcessor.blockProcessed.exchange (false);
    idleCount = audioRuns ? 0 : idleCount + 1;

    if (audioProcessor.fftBlockReady.load (std::memory_order_acquire))
    {
        audioProcessor.computeSpectrumFrame();
        // Cleared only after the frame is computed, so the block is not given up while it is being
        // read.
        audioProcessor.fftBlockReady.store (false, std::memory_order_release);
    }

    // The curve moves once a frame, however often the window paints.
    if (audioRuns)
    {
        advanceDisplayedLevels();
        curveAtRest = false;
        repaint();
        return;
    }

    // Audio that stopped leaves the analyser hearing silence: the curve falls at its usual rate
    // until nothing visible moves, then the timer repaints nothing more.
    if (idleCount >= idleTicksUntilStopped && ! curveAtRest)
    {
        // Shorter gaps never get here, so the curve holds still through them.
        audioProcessor.scopeLevels.fill (0.0f);
        // The repaint below also shows the last small step; the next audio block clears
        // curveAtRest again.
        curveAtRest = advanceDisplayedLevels() < restingMovement;
        repaint();
    }
}

void PluginAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    audioProcessor.updateParameters();

    // While audio runs the timer repaints anyway; after two ticks without a block, about 66 ms, it
    // may not.
    if (idleCount >= 2)
        repaint();
}

void PluginAudioProcessorEditor::layOutChildren()
{
    const auto w = getWidth(), h = getHeight(), t = topOffset;
    const auto knobY = t + 265;
    // Four knobs of 120 fill the 480 pixels around the centre: in a width of 600 they start at 60,
    // 180, 300 and 420. drawWindow uses the same offsets for the labels, so the two must change
    // together.
    roomSizeSlider.setBounds (w / 2 - 240, knobY, 120, 120);
    dampingSlider.setBounds (w / 2 - 120, knobY, 120, 120);
    dryWetSlider.setBounds (w / 2, knobY, 120, 120);
    frequencySlider.setBounds (w / 2 + 120, knobY, 120, 120);
    backgroundBox.setBounds (w / 2 - 250, t + 230, 200, 30);
    webSiteButton.setBounds (-10, h - 30, 200, 30);
    // The height takes off the top margin of 10, so the element ends at the keyboard's lower edge.
    spectrumElement.setBounds (spectrumLeftEdge(), 10, PluginAudioProcessor::scopePoints, spectrumBaseline + keyboardHeight - 10);
}
