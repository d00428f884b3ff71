// libFuzzer target: arbitrary bytes as an audio file handed to vendrill-render, read exactly as
// the tool reads its input (WAV, AIFF or FLAC, whichever reader takes it). A refused file must
// say why; an accepted one must hold what the tool can render: one or two channels, a rate in
// the supported range and no more frames than its size can carry.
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
    const auto clip = readAudioClip (scratchFile, error);

    if (! clip.has_value())
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }

    const auto channels = clip->samples.getNumChannels();
    const auto frames = (double) clip->samples.getNumSamples();

    if (channels < 1 || channels > 2 || ! SampleRateRange::contains (clip->sampleRate) || frames > (double) size * 8192.0)
        std::abort();

    return 0;
}
