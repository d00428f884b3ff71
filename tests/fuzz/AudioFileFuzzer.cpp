// libFuzzer target: arbitrary bytes as an audio file handed to vendrill-render, opened and read
// block by block exactly as the tool reads its input (WAV, AIFF or FLAC, whichever reader takes
// it). A refused file must say why; an accepted one must hold what the tool can render: one or two
// channels, a rate in the supported range and no more frames than its size can carry.
#include "FuzzerEntryPoints.h"
#include "dsp/SampleRateRange.h"
#include "render/AudioFileIO.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
juce::File scratchFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The readers need no message thread; each input goes through a file, as the tool's do.
    scratchFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vendrill-audiofilefuzzer-" + juce::String ((int) getpid()) + ".audio");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (! scratchFile.replaceWithData (data, size))
        std::abort();

    juce::String error;
    auto input = AudioInput::open (scratchFile, error);

    if (! input.has_value())
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }

    const auto channels = input->getNumChannels();
    const auto frames = input->getLength();

    if (channels < 1 || channels > 2 || ! SampleRateRange::contains (input->getSampleRate()) || (double) frames > (double) size * 8192.0)
        std::abort();

    // Read as the tool reads: block by block, to the end or to the first refusal (at most the
    // first 2^20 frames: a FLAC header may claim hours that the decoder then fills with silence).
    juce::AudioBuffer<float> block (channels, 4096);
    const auto readable = juce::jmin (frames, (juce::int64) 1 << 20);

    for (juce::int64 start = 0; start < readable; start += block.getNumSamples())
        if (! input->read (block, start, (int) juce::jmin ((juce::int64) block.getNumSamples(), readable - start), error))
            break;

    return 0;
}
