#include "PluginEditor.h"

namespace
{
constexpr int plotTop = 10;
constexpr int plotHeight = 280;
constexpr int baseline = PluginAudioProcessorEditor::spectrumBaseline;
constexpr int plotWidth = PluginAudioProcessor::scopePoints;
constexpr int whiteKeys = 64;

/** A piano keyboard starting on C has no black key after its 3rd and 7th white keys. */
bool hasBlackKeyAfter (int whiteKey) { return whiteKey < whiteKeys - 2 && whiteKey % 7 != 2 && whiteKey % 7 != 6; }
} // namespace

void PluginAudioProcessorEditor::drawKeyboard (juce::Graphics& g, int x0, int top) const
{
    g.setColour (juce::Colours::black);
    g.fillRect (x0 - 1, top, plotWidth + 1, keyboardHeight);

    g.setColour (otherLookAndFeel.accentColour);
    for (int key = 0; key < whiteKeys; ++key)
        g.fillRect (x0 + 8 * key, top + 1, 7, 18);

    g.setColour (juce::Colours::black);
    for (int key = 0; key < whiteKeys; ++key)
        if (hasBlackKeyAfter (key))
            g.fillRect (x0 + 8 * key + 5, top, 5, 10);
}

float PluginAudioProcessorEditor::advanceDisplayedLevels()
{
    auto& scopeLevels = audioProcessor.scopeLevels;
    constexpr int last = PluginAudioProcessor::scopePoints - 1;
    const auto right = [this] (int k) { return k < last ? smoothedLevels[(size_t) k + 1] : 0.0f; };

    // First pass: a point equal to its (already refreshed) left neighbour is a flat step where
    // several points read one FFT bin; average it with the right neighbour, which still holds
    // its value from the previous paint.
    for (size_t k = 1; k <= last; ++k)
    {
        if (scopeLevels[k] < 0.0f || scopeLevels[k] > 1.0f)
            scopeLevels[k] = 0.0f;

        smoothedLevels[k] = scopeLevels[k];

        if (smoothedLevels[k] == smoothedLevels[k - 1])
            smoothedLevels[k] = (smoothedLevels[k - 1] + right ((int) k)) * 0.5f;
    }

    // Second pass: flatten the remaining steps, then fill single-point holes.
    for (size_t k = 1; k <= last; ++k)
    {
        const auto left = smoothedLevels[k - 1];

        if (smoothedLevels[k] == left)
            smoothedLevels[k] = (left + right ((int) k)) * 0.5f;

        if (smoothedLevels[k] == 0.0f && left != 0.0f && right ((int) k) != 0.0f)
            smoothedLevels[k] = (left + right ((int) k)) * 0.5f;
    }

    // Rising points jump; falling ones move a quarter of the way per frame.
    float largestMove = 0.0f;

    for (size_t i = 1; i <= last; ++i)
    {
        const auto newLevel = smoothedLevels[i], oldLevel = previousLevels[i];
        auto level = newLevel > oldLevel ? newLevel : oldLevel - (oldLevel - newLevel) * 0.25f;

        if (! (level >= 0.0f && level <= 1.0f))
            level = 0.0f;

        largestMove = std::max (largestMove, std::abs (level - oldLevel));
        displayedLevels[i] = level;
        previousLevels[i] = level;
    }

    return largestMove;
}

void PluginAudioProcessorEditor::drawSpectrum (juce::Graphics& g, int x0)
{
    drawPlotBackground (g, x0);
    drawSpectrumCurve (g, x0);
    drawKeyboard (g, x0, baseline);
}

void PluginAudioProcessorEditor::drawPlotBackground (juce::Graphics& g, int x0) const
{
    // The gradient's points are absolute: the plot's top row is already slightly tinted.
    const auto accent = otherLookAndFeel.accentColour;
    g.setGradientFill (
        juce::ColourGradient (accent.withAlpha ((juce::uint8) 0), 0.0f, 0.0f, accent.withAlpha (0.7f), 0.0f, (float) plotHeight, false));
    g.fillRect (x0, plotTop, plotWidth, plotHeight);
}

void PluginAudioProcessorEditor::drawSpectrumCurve (juce::Graphics& g, int x0)
{
    juce::Path curve;
    curve.preallocateSpace (3 * (plotWidth + 2));
    curve.startNewSubPath ((float) x0, (float) baseline);

    for (int i = 1; i < PluginAudioProcessor::scopePoints; ++i)
        curve.lineTo ((float) (x0 + i), (float) baseline - (float) plotHeight * displayedLevels[(size_t) i]);

    curve.lineTo ((float) (x0 + plotWidth), (float) baseline);

    const auto curveColour = otherLookAndFeel.spectrumColours[audioProcessor.themeIndex];
    g.setColour (curveColour);
    const auto rounded = curve.createPathWithRoundedCorners (3.0f);
    g.strokePath (rounded, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    auto area = rounded;
    area.lineTo ((float) (x0 + plotWidth), (float) baseline);
    area.lineTo ((float) x0, (float) baseline);
    area.closeSubPath();
    g.setColour (curveColour.withAlpha ((juce::uint8) 0x80));
    g.fillPath (area);
}
