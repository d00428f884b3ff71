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
    if (canUseCachedBackdrop (g))
    {
        // Same pixels as paintUncached, without redrawing what has not changed: the backdrop and
        // the keyboard are opaque, and nothing drawn between them overlaps their other parts.
        // Images are drawn with the context's current opacity, so it is reset before each.
        const auto x0 = spectrumLeftEdge();
        refreshBackdrop();
        g.setOpacity (1.0f);
        g.drawImageAt (backdrop, 0, 0);
        drawSpectrumCurve (g, x0);
        g.setOpacity (1.0f);
        g.drawImageAt (keyboard, x0 - 1, spectrumBaseline);
        layOutChildren();
        return;
    }

    paintUncached (g);
}

void PluginAudioProcessorEditor::paintUncached (juce::Graphics& g)
{
    drawWindow (g, [&] { drawSpectrum (g, spectrumLeftEdge()); });
    layOutChildren();
}

void PluginAudioProcessorEditor::drawWindow (juce::Graphics& g, const std::function<void()>& drawSpectrumPart)
{
    const auto w = getWidth(), h = getHeight(), t = topOffset;

    g.fillAll (otherLookAndFeel.backgroundColours[audioProcessor.themeIndex]);

    g.setFont (editorFont);
    g.setFont (24.0f);
    g.setColour (faintWhite);
    drawLine (g, audioProcessor.displayTitle, 0, t - 50, w, 30);

    drawSpectrumPart();

    g.setFont (15.0f);
    g.setColour (juce::Colours::black);
    drawLine (g, "Room Size", w / 2 - 240, t + 370, 120, 30);
    drawLine (g, "Damping", w / 2 - 120, t + 370, 120, 30);
    drawLine (g, "Dry/Wet", w / 2, t + 370, 120, 30);
    drawLine (g, "HighPass Filter", w / 2 + 120, t + 230, 120, 30);
    drawLine (g, "Frequency", w / 2 + 120, t + 370, 120, 30);

    g.setColour (faintWhite);
    drawLine (g, versionText, 150, h - 30, 200, 30);
}

int PluginAudioProcessorEditor::spectrumLeftEdge() const { return (int) (getWidth() * 0.5 - 256.0); }

bool PluginAudioProcessorEditor::canUseCachedBackdrop (juce::Graphics& g) const
{
    // A see-through theme shows whatever lies under the window, and a scaled context would
    // need the images at another resolution: both paint directly.
    return otherLookAndFeel.backgroundColours[audioProcessor.themeIndex].isOpaque() &&
           g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && ! isTransformed();
}

void PluginAudioProcessorEditor::refreshBackdrop()
{
    const BackdropKey key { audioProcessor.themeIndex, versionText, getWidth(), getHeight() };

    if (backdrop.isValid() && key == backdropKey)
        return;

    backdropKey = key;
    backdrop = juce::Image (juce::Image::RGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (backdrop);
    drawWindow (g, [&] { drawPlotBackground (g, spectrumLeftEdge()); });

    if (! keyboard.isValid())
    {
        keyboard = juce::Image (juce::Image::RGB, keyboardWidth, keyboardHeight, true, juce::SoftwareImageType());
        juce::Graphics k (keyboard);
        drawKeyboard (k, 1, 0);
    }
}
