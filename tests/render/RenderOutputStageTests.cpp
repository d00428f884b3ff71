// What vendrill-render writes after the plug-in: the automatic tail, the conversion to integer
// samples (rounding, dither, overs) and --gain, each checked through the tool as a process on
// real files against values computed here from the samples it was given.
#include "dsp/ReverbTail.h"
#include "helpers/SignalHelpers.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "render/RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** The samples of a WAV, AIFF or FLAC file as floats (an integer sample n of b bits reads as
    n / 2^(b-1), exactly) and its width. */
struct Audio
{
    juce::AudioBuffer<float> samples;
    int bits = 0;
};

Audio readAny (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    audio.bits = (int) reader->bitsPerSample;
    return audio;
}

/** A float sample rounded to the nearest step of b bits (half a step away from zero) and held
    within the width: what a mastering tool writes without dither, as a float again. */
float rounded (float sample, int bits)
{
    const auto steps = std::ldexp (1.0, bits - 1);
    return (float) (std::clamp (std::round ((double) sample * steps), -steps, steps - 1.0) / steps);
}

/** Whether a sample lies beyond what b bits hold: from full scale up, or rounding below the
    lowest step (between the highest step and full scale it is held at the highest step). */
bool roundsOver (double sample, int bits)
{
    const auto steps = std::ldexp (1.0, bits - 1);
    return sample >= 1.0 || std::round (sample * steps) < -steps;
}

/** The tail the plug-in's own code reports for these settings at the test's rate, in frames:
    what the automatic tail may not exceed (for a fall other than the reported 90 dB: the
    plug-in's own time for it). */
juce::int64 reportedTailFrames (const std::vector<std::pair<const char*, juce::String>>& settings, int blockSize,
                                double fallDecibels = ReverbTail::reportedFallDecibels)
{
    PluginAudioProcessor processor;
    for (const auto& [id, text] : settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    return (juce::int64) std::round (processor.secondsToFall (fallDecibels) * rate);
}

/** The tail the tool's summary line states, as it states it ("tail 1.2 s"). */
juce::String statedTail (const juce::String& output)
{
    return output.fromFirstOccurrenceOf ("(tail ", false, false).upToFirstOccurrenceOf (" s", false, false);
}

/** The widths and formats the automatic tail is checked at. */
struct TailCase
{
    int bits;
    const char* extension;
    bool endsBeforeTheReportedTail; // the bar is reached before the plug-in's reported tail
};

/** A burst of noise through the reverb, for each width and format: the automatic tail ends at a
    block boundary, no later than the tail the plug-in reports; every sample it wrote is the full
    render's, rounded; and every sample after its end, in a render with a much longer tail, lies
    below half a step of that width (below -150 dBFS for float): nothing audible was cut. At 8
    and 16 bits the bar, not the reported tail, ends it. */
TEST_F (RenderToolFixture, AutomaticTailEndsBelowTheOutputsResolution)
{
    constexpr int inputFrames = 14400, blockSize = 512;
    const auto input = writeInput ("burst.wav", signals::noise (2, inputFrames, 3, 0.3f), 32);
    const auto cap = reportedTailFrames ({ { ParameterIds::roomSize, "40" } }, blockSize);
    ASSERT_GT (cap, 0);

    const auto full = file ("full.wav");
    const auto fullRun = render ({ "--room-size", "40", "--block-size", juce::String (blockSize), "--tail",
                                   juce::String ((double) (cap + 24000) / rate, 6), input.getFullPathName(), full.getFullPathName() });
    ASSERT_EQ (fullRun.exitCode, 0) << fullRun.output;
    const auto reference = readAny (full).samples;

    const TailCase cases[] { { 8, "wav", true }, { 16, "wav", true }, { 16, "aiff", true }, { 24, "flac", false }, { 32, "wav", false } };

    for (const auto& [bits, extension, endsBeforeTheReportedTail] : cases)
    {
        const auto what = juce::String (bits) + "-bit " + extension;
        SCOPED_TRACE (what);
        const auto output = file ("tail" + juce::String (bits) + "." + extension);
        const auto run = render ({ "--room-size", "40", "--block-size", juce::String (blockSize), "--bits", juce::String (bits),
                                   "--no-dither", input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto written = readAny (output);
        const auto length = written.samples.getNumSamples();
        const auto tail = length - inputFrames;
        ASSERT_GE (tail, 0);
        ASSERT_LE (tail, cap);
        ASSERT_LE (length, reference.getNumSamples());
        EXPECT_EQ (statedTail (run.output), juce::String (tail / rate, 1)) << run.output;

        const auto endedByReportedTail = tail == cap;
        EXPECT_EQ (! endedByReportedTail, endsBeforeTheReportedTail);
        EXPECT_TRUE (endedByReportedTail || length % blockSize == 0) << length;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
            {
                const auto expected = bits == 32 ? reference.getSample (channel, i) : rounded (reference.getSample (channel, i), bits);
                ASSERT_EQ (written.samples.getSample (channel, i), expected) << channel << ":" << i;
            }

        if (endedByReportedTail)
            continue;

        const auto bar = bits == 32 ? std::pow (10.0f, -7.5f) : std::ldexp (0.5f, 1 - bits);
        auto lastBlockPeak = 0.0f, after = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            lastBlockPeak = std::max (lastBlockPeak, reference.getMagnitude (channel, length - blockSize, blockSize));
            after = std::max (after, reference.getMagnitude (channel, length, reference.getNumSamples() - length));
        }
        EXPECT_GE (lastBlockPeak, bar) << "the last block written holds a sample that is heard";
        EXPECT_LT (after, bar) << "nothing after the end rounds to a step";
    }
}

/** With --gain 24 the output's bar lies 24 dB further below the reverb's peak than without:
    the automatic tail runs past the plug-in's reported tail (which was its cap, and cut the
    tail while the reverb still decayed, 4 steps loud at 16 bits), to no more than the plug-in's own time for
    a fall of 90 + 24 dB. What it leaves out is the residue the reverb's denormal guard keeps
    (lifted above a step by the gain, constant however long the tail): no
    sample after its end, in a render 10 s longer, is louder than twice that residue, measured
    over that render's last second. */
TEST_F (RenderToolFixture, AutomaticTailWithGainEndsAtTheReverbsResidue)
{
    constexpr int inputFrames = 14400, blockSize = 512;
    const auto input = writeInput ("burst.wav", signals::noise (2, inputFrames, 3, 0.9f), 32);
    const auto reported = reportedTailFrames ({ { ParameterIds::roomSize, "70" } }, blockSize);
    const auto cap = reportedTailFrames ({ { ParameterIds::roomSize, "70" } }, blockSize, ReverbTail::reportedFallDecibels + 24.0);

    const auto full = file ("full.wav");
    const auto fullRun = render ({ "--room-size", "70", "--gain", "24", "--block-size", juce::String (blockSize), "--tail",
                                   juce::String ((double) cap / rate + 10.0, 6), input.getFullPathName(), full.getFullPathName() });
    ASSERT_EQ (fullRun.exitCode, 0) << fullRun.output;
    const auto reference = readAny (full).samples;
    const auto lastSecond = reference.getNumSamples() - (int) rate;

    const auto output = file ("tail16.wav");
    const auto run = render ({ "--room-size", "70", "--gain", "24", "--block-size", juce::String (blockSize), "--bits", "16", "--no-dither",
                               input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto length = readAny (output).samples.getNumSamples();
    EXPECT_GT (length - inputFrames, reported);
    EXPECT_LE (length - inputFrames, cap);

    auto after = 0.0f, residue = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        after = std::max (after, reference.getMagnitude (channel, length, reference.getNumSamples() - length));
        residue = std::max (residue, reference.getMagnitude (channel, lastSecond, (int) rate));
    }
    EXPECT_GT (residue, 0.0f);
    EXPECT_LT (after, 2.0f * residue) << "the tail was cut while the reverb still decayed; tail " << length - inputFrames << " of at most "
                                      << cap;
}

/** A render whose output stops with its input (the dry signal alone) gets no tail at all: the
    output is the input's length, not a block or a quiet stretch longer. */
TEST_F (RenderToolFixture, AutomaticTailOfADrySignalIsNone)
{
    const auto input = writeInput ("dry.wav", signals::noise (2, 10007, 8, 0.3f), 24);
    const auto output = file ("dry-out.wav");
    const auto run = render ({ "--dry-wet", "0", input.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readAny (output).samples.getNumSamples(), 10007);
    EXPECT_EQ (statedTail (run.output), "0.0") << run.output;
    EXPECT_TRUE (output.hasIdenticalContentTo (input)) << "a dry 24-bit signal passes unchanged";
}

/** --tail gives exactly its length after the input, whatever the block size; --tail 0 the input's. */
TEST_F (RenderToolFixture, TailOptionGivesExactLengths)
{
    constexpr int inputFrames = 10007;
    const auto input = writeInput ("in.wav", signals::noise (2, inputFrames, 4, 0.3f), 16);
    const struct
    {
        const char* tail;
        int blockSize, extraFrames;
        const char* stated;
    } cases[] { { "0", 512, 0, "0.0" }, { "0.5", 512, 24000, "0.5" }, { "0.0001", 37, 5, "0.0" }, { "1.23456", 4096, 59259, "1.2" } };

    for (const auto& [tail, blockSize, extraFrames, stated] : cases)
    {
        SCOPED_TRACE (tail);
        const auto output = file ("out" + juce::String (blockSize) + ".wav");
        const auto run =
            render ({ "--tail", tail, "--block-size", juce::String (blockSize), input.getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (readAny (output).samples.getNumSamples(), inputFrames + extraFrames);
        EXPECT_EQ (statedTail (run.output), stated) << run.output;
    }
}

/** Overs after --gain: the count of clipped samples equals a count made here on the known
    signal, the peak is the signal's, one warning line says both; a float output keeps them; a
    signal just below full scale is no over, though it lies above the highest step.
    The exit status stays 0, and a batch's line carries the same figures. */
TEST_F (RenderToolFixture, OversAreCountedAndReported)
{
    const auto signal = signals::sine (1, 9000, 997.0, rate, 0.9f);
    const auto input = writeInput ("loud.wav", signal, 32);
    const auto gain = juce::Decibels::decibelsToGain (3.0f);
    auto expectedPeak = 0.0f;
    for (int i = 0; i < signal.getNumSamples(); ++i)
        expectedPeak = std::max (expectedPeak, std::abs (signal.getSample (0, i) * gain));
    const auto peakText = "peak +" + juce::String (juce::Decibels::gainToDecibels (expectedPeak), 1) + " dBFS";

    for (const auto& [bits, extension] : { std::pair (16, "wav"), std::pair (24, "flac"), std::pair (8, "aiff"), std::pair (32, "wav") })
    {
        SCOPED_TRACE (juce::String (bits) + " " + extension);
        const auto output = file ("out" + juce::String (bits) + "." + extension);
        const auto run = render ({ "--dry-wet", "0", "--gain", "3", "--no-dither", "--bits", juce::String (bits), input.getFullPathName(),
                                   output.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto written = readAny (output).samples;
        ASSERT_EQ (written.getNumSamples(), signal.getNumSamples());

        if (bits == 32)
        {
            EXPECT_FALSE (run.output.contains ("warning")) << run.output;
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (written.getSample (0, i), signal.getSample (0, i) * gain) << i;
            continue;
        }

        int overs = 0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            overs += roundsOver ((double) signal.getSample (0, i) * gain, bits);
        ASSERT_GT (overs, 1000);

        const auto warning = "vendrill-render: warning: " + output.getFullPathName() + ": " + juce::String (overs) + " samples clipped, " +
                             peakText + " (lower --gain; a 32-bit float output keeps the overs)";
        EXPECT_TRUE (run.output.contains (warning)) << run.output << "\nexpected: " << warning;
        EXPECT_EQ (run.output.indexOf ("warning"), run.output.lastIndexOf ("warning")) << "one warning line";
        const auto range = written.findMinMax (0, 0, written.getNumSamples());
        EXPECT_EQ (range.getEnd(), 1.0f - std::ldexp (1.0f, 1 - bits)) << "held at the highest step";
        EXPECT_EQ (range.getStart(), -1.0f) << "held at the lowest step";
    }

    // Just below full scale (-0.0003 dBFS) at 8 bits: above the highest step (127.996 steps),
    // held there within a step, but no over (it was counted as 1,320 of them, "peak -0.0 dBFS").
    const auto nearFullScale = writeInput ("near.wav", signals::sine (1, 9000, 997.0, rate, 0.99997f), 32);
    const auto near = render ({ "--dry-wet", "0", "--tail", "0", "--no-dither", "--bits", "8", nearFullScale.getFullPathName(),
                                file ("near8.wav").getFullPathName() });
    ASSERT_EQ (near.exitCode, 0) << near.output;
    EXPECT_FALSE (near.output.contains ("warning")) << near.output;
    EXPECT_EQ (readAny (file ("near8.wav")).samples.findMinMax (0, 0, 9000).getEnd(), 127.0f / 128.0f);

    const auto stems = fixtures.getFile().getChildFile ("stems");
    stems.createDirectory();
    input.copyFileTo (stems.getChildFile ("loud.wav"));
    const auto batch = render ({ "--dry-wet", "0", "--gain", "3", "--no-dither", "--bits", "16", stems.getFullPathName(),
                                 file ("batch").getFullPathName() + "/" });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;
    int overs = 0;
    for (int i = 0; i < signal.getNumSamples(); ++i)
        overs += roundsOver ((double) signal.getSample (0, i) * gain, 16);
    EXPECT_TRUE (batch.output.contains (" -> " + file ("batch").getChildFile ("loud.wav").getFullPathName() + " (tail 0.0 s; " +
                                        juce::String (overs) + " samples clipped, " + peakText + ")"))
        << batch.output;
}

/** Exact half steps round away from zero, at 8, 16 and 24 bits; values a width holds pass
    unchanged even with dither; full scale and beyond are held at the width's ends, and only
    what lies beyond what the width holds (full scale, not the half step below it that rounds
    past the highest step) is counted. 24-bit outputs are the same with dither or without. */
TEST_F (RenderToolFixture, HalfStepsRoundAwayFromZero)
{
    // Steps of the output's width, and the step each becomes.
    const std::pair<double, double> steps[] { { 0.5, 1 },  { -0.5, -1 },  { 1.5, 2 }, { -1.5, -2 }, { 2.5, 3 },  { -2.5, -3 },
                                              { 0.25, 0 }, { -0.75, -1 }, { 0.0, 0 }, { 3.0, 3 },   { -7.0, -7 } };

    for (const auto& [bits, extension] : { std::pair (8, "wav"), std::pair (16, "aiff"), std::pair (24, "flac") })
    {
        SCOPED_TRACE (bits);
        const auto full = std::ldexp (1.0, bits - 1);
        juce::AudioBuffer<float> values (1, (int) std::size (steps) + 4);
        for (size_t i = 0; i < std::size (steps); ++i)
            values.setSample (0, (int) i, (float) (steps[i].first / full));
        const auto end = (int) std::size (steps);
        values.setSample (0, end, 1.0f);                              // a step beyond the highest: clipped
        values.setSample (0, end + 1, -1.0f);                         // the lowest step: held
        values.setSample (0, end + 2, (float) ((full - 0.5) / full)); // rounds beyond, below full scale: held
        values.setSample (0, end + 3, (float) ((full - 1.0) / full)); // the highest step: held
        const auto input = writeInput ("steps" + juce::String (bits) + ".wav", values, 32);

        for (const auto* dither : { "--no-dither", "" })
        {
            const auto output = file ("steps" + juce::String (bits) + (*dither != 0 ? "-plain." : "-dithered.") + extension);
            juce::StringArray arguments { "--dry-wet", "0", "--tail", "0", "--bits", juce::String (bits) };
            if (*dither != 0)
                arguments.add (dither);
            arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
            const auto run = render (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains (": 1 sample clipped, peak +0.0 dBFS")) << run.output;

            const auto written = readAny (output).samples;
            ASSERT_EQ (written.getNumSamples(), values.getNumSamples());
            const auto plainOrExact = *dither != 0 || bits == 24;

            for (size_t i = 0; i < std::size (steps); ++i)
                if (plainOrExact || steps[i].first == std::round (steps[i].first))
                {
                    EXPECT_EQ (written.getSample (0, (int) i) * full, steps[i].second)
                        << steps[i].first << (*dither != 0 ? "" : " dithered");
                }

            for (const auto& [index, step] :
                 { std::pair (end, full - 1), std::pair (end + 1, -full), std::pair (end + 2, full - 1), std::pair (end + 3, full - 1) })
                EXPECT_EQ (written.getSample (0, index) * full, step) << index;
        }
    }
}
/** The error a render added to a signal, in steps of b bits: what was written minus what was
    given. */
std::vector<double> errorInSteps (const juce::AudioBuffer<float>& written, const juce::AudioBuffer<float>& given, int start, int length,
                                  int bits)
{
    std::vector<double> error;
    for (int i = start; i < start + length; ++i)
        error.push_back (std::ldexp ((double) written.getSample (0, i) - (double) given.getSample (0, i), bits - 1));
    return error;
}

/** The power of a signal in eight equal bands from 0 to half the rate, from one FFT of the
    first 2^14 samples. */
std::array<double, 8> bandPowers (const std::vector<double>& signal)
{
    constexpr int order = 14, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = (float) signal[(size_t) i];
    fft.performFrequencyOnlyForwardTransform (data.data());

    std::array<double, 8> bands {};
    for (int bin = 1; bin < size / 2; ++bin)
        bands[(size_t) (bin * 8 / (size / 2))] += (double) data[(size_t) bin] * data[(size_t) bin];
    return bands;
}

/** TPDF dither when shortening to 16 bits, on a 24-bit input: a 1 kHz sine at -100 dBFS (a third
    of a 16-bit step), a constant 0.3 steps, and digital silence. The error is white (equal power
    in every band), averages 0, and has the variance of rounding plus TPDF (1/12 + 1/6 = 1/4
    step²); the written values lie on both sides of the rounded signal (0 there); the constant's
    mean is its own value, not the 0 that rounding alone gives; silence stays 0. Without dither
    every sample is the signal rounded. Two renders, in blocks of other sizes, are the same bytes;
    a file of another name gets other dither. */
TEST_F (RenderToolFixture, DitherIsWhiteTriangularAndReproducible)
{
    constexpr int sineFrames = 24000, constantFrames = 12000, silentFrames = 12000;
    auto signal = signals::sine (1, sineFrames + constantFrames + silentFrames, 1000.0, rate, 1.0e-5f);
    const auto constant = (float) (77.0 / 8388608.0); // 0.3008 of a 16-bit step, a 24-bit value
    for (int i = sineFrames; i < signal.getNumSamples(); ++i)
        signal.setSample (0, i, i < sineFrames + constantFrames ? constant : 0.0f);
    const auto input = writeInput ("quiet.wav", signal, 24);
    const auto given = readAny (input).samples; // the 24-bit values the tool reads

    const auto dithered = file ("dithered.wav"), again = file ("again.wav"), plain = file ("plain.wav");
    for (const auto& [output, extra] :
         { std::pair (dithered, "--block-size=512"), std::pair (again, "--block-size=37"), std::pair (plain, "--no-dither") })
    {
        juce::StringArray arguments { "--dry-wet", "0", "--bits", "16" };
        arguments.addTokens (extra, "=", "");
        arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
        const auto run = render (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    EXPECT_TRUE (dithered.hasIdenticalContentTo (again)) << "the same command gives the same bytes, in blocks of any size";

    // Stems of other names get other dither, so that summing them adds it as noise.
    const auto otherStem = fixtures.getFile().getChildFile ("other-stem.wav");
    ASSERT_TRUE (input.copyFileTo (otherStem));
    const auto otherOutput = file ("other-stem-out.wav");
    ASSERT_EQ (render ({ "--dry-wet", "0", "--bits", "16", otherStem.getFullPathName(), otherOutput.getFullPathName() }).exitCode, 0);
    EXPECT_FALSE (dithered.hasIdenticalContentTo (otherOutput));

    const auto written = readAny (dithered).samples;
    ASSERT_EQ (written.getNumSamples(), signal.getNumSamples());

    const auto error = errorInSteps (written, given, 0, sineFrames, 16);
    double mean = 0.0, variance = 0.0;
    for (auto e : error)
        mean += e / (double) error.size();
    for (auto e : error)
        variance += (e - mean) * (e - mean) / (double) error.size();
    EXPECT_NEAR (mean, 0.0, 0.05);
    EXPECT_NEAR (variance, 0.25, 0.025);

    int above = 0, below = 0;
    for (int i = 0; i < sineFrames; ++i)
    {
        above += written.getSample (0, i) > 0.0f;
        below += written.getSample (0, i) < 0.0f;
    }
    EXPECT_GT (above, sineFrames / 10);
    EXPECT_GT (below, sineFrames / 10);

    const auto bands = bandPowers (error);
    const auto average = std::accumulate (bands.begin(), bands.end(), 0.0) / (double) bands.size();
    for (size_t band = 0; band < bands.size(); ++band)
        EXPECT_NEAR (10.0 * std::log10 (bands[band] / average), 0.0, 1.0) << "band " << band;

    double constantMean = 0.0;
    for (int i = sineFrames; i < sineFrames + constantFrames; ++i)
        constantMean += std::ldexp ((double) written.getSample (0, i), 15) / constantFrames;
    EXPECT_NEAR (constantMean, std::ldexp ((double) constant, 15), 0.05);

    EXPECT_EQ (written.getMagnitude (0, sineFrames + constantFrames, silentFrames), 0.0f) << "digital silence stays silent";

    const auto undithered = readAny (plain).samples;
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_EQ (undithered.getSample (0, i), rounded (given.getSample (0, i), 16)) << i;
}

/** Each file of a batch gets its own automatic tail, the one it gets rendered alone, and its
    line says it. */
TEST_F (RenderToolFixture, EachFileOfABatchGetsItsOwnTail)
{
    const auto stems = fixtures.getFile().getChildFile ("stems");
    stems.createDirectory();
    writeInput ("loud.wav", signals::noise (2, 4800, 5, 0.5f), 16).moveFileTo (stems.getChildFile ("loud.wav"));
    writeInput ("quiet.wav", signals::noise (2, 4800, 6, 0.002f), 16).moveFileTo (stems.getChildFile ("quiet.wav"));
    const auto out = file ("rendered");

    const auto batch = render ({ "--jobs", "2", "--room-size", "30", stems.getFullPathName(), out.getFullPathName() + "/" });
    ASSERT_EQ (batch.exitCode, 0) << batch.output;

    juce::StringArray tails;
    for (const auto* name : { "loud.wav", "quiet.wav" })
    {
        const auto alone = file (juce::String ("alone-") + name);
        const auto run = render ({ "--room-size", "30", stems.getChildFile (name).getFullPathName(), alone.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (out.getChildFile (name).hasIdenticalContentTo (alone)) << name;
        EXPECT_TRUE (batch.output.contains (out.getChildFile (name).getFullPathName() + " (tail " + statedTail (run.output) + " s)"))
            << batch.output;
        tails.add (statedTail (run.output));
    }
    EXPECT_GT (tails[0].getDoubleValue(), tails[1].getDoubleValue() + 0.2) << "a louder file rings longer";
}
} // namespace
