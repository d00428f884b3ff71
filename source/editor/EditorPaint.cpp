#include "PluginEditor.h"

namespace
{
const juce::Colour faintWhite { 0x4cffffff };

void drawLine (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height)
{
    g.drawFittedText (text, x, y, width, height, juce::Justification::centred, 1, 0.0f);
}
} // namespace

void PluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight(), t = topOffset;

    g.fillAll (otherLookAndFeel.backgroundColours[audioProcessor.themeIndex]);

    g.setFont (editorFont);
    g.setFont (24.0f);
    g.setColour (faintWhite);
    drawLine (g, audioProcessor.displayTitle, 0, t - 50, w, 30);

    drawSpectrum (g, (int) (w * 0.5 - 256.0));

    g.setFont (15.0f);
    g.setColour (juce::Colours::black);
    drawLine (g, "Room Size", w / 2 - 240, t + 370, 120, 30);
    drawLine (g, "Damping", w / 2 - 120, t + 370, 120, 30);
    drawLine (g, "Dry/Wet", w / 2, t + 370, 120, 30);
    drawLine (g, "HighPass Filter", w / 2 + 120, t + 230, 120, 30);
    drawLine (g, "Frequency", w / 2 + 120, t + 370, 120, 30);

    // The layout is applied while painting; resized() is deliberately empty.
    layOutChildren();

    g.setColour (faintWhite);
    drawLine (g, versionText, 150, h - 30, 200, 30);
}
