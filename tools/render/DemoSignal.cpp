/*
 * Synthesises four seconds of stereo sound in memory: twelve plucked notes, then three clicks, all
 * added into one cleared buffer so that overlapping sounds mix. One fixed-seed random generator
 * runs through the notes in turn, which makes the result repeatable at a given sample rate.
 */
#include "DemoSignal.h"

#include <cmath>
#include <vector>

namespace
{
/** A plucked string (Karplus–Strong): a noise burst circulating in a damped delay line. */
void addPluck (juce::AudioBuffer<float>& buffer, int start, double frequency, double sampleRate, float gain, float pan,
               juce::Random& random)
{
    // The line holds one period, which sets the pitch: 110 Hz at 48000 Hz gives 436 samples.
    std::vector<float> line ((size_t) juce::jmax (2, (int) std::round (sampleRate / frequency)));

    for (auto& sample : line)
        sample = random.nextFloat() * 2.0f - 1.0f;

    const auto length = juce::jmin (buffer.getNumSamples() - start, (int) (sampleRate * 1.5));

    for (int i = 0; i < length; ++i)
    {
        auto& current = line[(size_t) i % line.size()];
        const auto next = line[(size_t) (i + 1) % line.size()];
        const auto out = current;
        // Averaging neighbours dulls the high partials first, and 0.996 makes the whole loop fade.
        current = 0.996f * 0.5f * (current + next);

        buffer.addSample (0, start + i, out * gain * (1.0f - pan));
        buffer.addSample (1, start + i, out * gain * (1.0f + pan));
    }
}

void addClick (juce::AudioBuffer<float>& buffer, int start, float gain)
{
    for (int i = 0; i < 48 && start + i < buffer.getNumSamples(); ++i)
    {
        // The sign flips at each sample, which keeps the energy high in the spectrum.
        const auto decay = gain * std::exp (-(float) i / 6.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
        buffer.addSample (0, start + i, decay);
        buffer.addSample (1, start + i, decay);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, (int) (sampleRate * 4.0));
    buffer.clear();
    juce::Random random (2026);

    // An A minor arpeggio over three octaves, panned across the field.
    const double notes[] { 55.0, 110.0, 130.81, 164.81, 220.0, 261.63, 329.63, 440.0, 523.25, 659.26, 880.0, 1318.51 };
    const auto step = (int) (sampleRate * 0.22);

    // Pan runs from -0.5 to 0.5, so the first note gets gains of 1.5 left and 0.5 right, times
    // 0.35.
    for (int n = 0; n < (int) std::size (notes); ++n)
        addPluck (buffer, n * step, notes[n], sampleRate, 0.35f, (float) n / 11.0f - 0.5f, random);

    for (auto seconds : { 2.9, 3.2, 3.35 })
        addClick (buffer, (int) (sampleRate * seconds), 0.8f);

    return buffer;
}
