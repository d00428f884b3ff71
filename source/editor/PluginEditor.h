#pragma once

#include "VersionRequests.h"
#include "look_and_feel/OtherLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Vendrill's fixed 580 × 520 window: four knobs, the theme selector, the maker's web-site
    button, and painted title, captions, live spectrum and version line.

    Message thread only. The timer polls the processor's atomic flags: it repaints while
    audio runs and turns waiting analyser blocks into spectrum frames. */
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Slider::Listener, public juce::Timer
{
public:
    /** versionAddress is where the update check asks; only tests give another one. */
    PluginAudioProcessorEditor (PluginAudioProcessor&, juce::AudioProcessorValueTreeState&,
                                const juce::URL& versionAddress = defaultVersionAddress());
    ~PluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    /** Draws the spectrum plot, its curve and the keyboard strip with x0 as the left edge. */
    void drawSpectrum (juce::Graphics& g, int x0);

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

    void setUpKnob (juce::Slider& knob, std::unique_ptr<SliderAttachment>& attachment, const char* parameterId, const char* suffix);
    void themeChanged();
    void layOutChildren();

    /** Smooths the latest frame, lets falling points decay and returns the level of point i. */
    void advanceDisplayedLevels();

    juce::AudioProcessorValueTreeState& valueTreeState;
    PluginAudioProcessor& audioProcessor;
    OtherLookAndFeel otherLookAndFeel;

    juce::Slider roomSizeSlider, dryWetSlider, dampingSlider, frequencySlider;
    juce::ComboBox backgroundBox { {} };
    juce::TextButton webSiteButton;

    std::unique_ptr<SliderAttachment> roomSizeAttachment, dryWetAttachment, dampingAttachment, frequencyAttachment;
    std::unique_ptr<ComboBoxAttachment> backgroundAttachment;

    /** Consecutive timer ticks without a processed block; knob moves repaint only when idle. */
    int idleCount = 0;

    /** This paint's smoothed levels, the levels drawn, and those drawn by the previous paint
        (the memory of the decay). Entry 0 is never written. */
    std::array<float, PluginAudioProcessor::scopePoints> smoothedLevels {}, displayedLevels {}, previousLevels {};

    juce::String versionText;
    int topOffset = 0;
    juce::SharedResourcePointer<SharedCustomTypeface> customTypeface;
    juce::Font editorFont;

    juce::SharedResourcePointer<VersionRequests> versionRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
