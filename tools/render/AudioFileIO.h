#pragma once

#include "IntegerConversion.h"
#include "ScratchFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

/** Registers the formats the tool reads and writes, WAV first: WAV, AIFF and FLAC. JUCE's basic
    formats add Ogg Vorbis, which is lossy (a render written as Ogg is not what was rendered) and
    not one the tool documents, so neither a .ogg output nor an Ogg input is ever taken. */
void registerRenderFormats (juce::AudioFormatManager& formats);

/** An audio file opened for reading block by block, with the format details the output keeps.
    Every header check happens when it is opened, before anything is allocated for its audio. */
class AudioInput
{
public:
    /** Opens a mono or stereo WAV, AIFF or FLAC file; nothing, with the reason, otherwise. */
    static std::optional<AudioInput> open (const juce::File& file, juce::String& error);

    /** Reads frames [start, start + numSamples) into the buffer's first numSamples samples. False,
        with the reason, when the file ends before frames its header promised. */
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples, juce::String& error);

    double getSampleRate() const noexcept { return reader->sampleRate; }
    int getNumChannels() const noexcept { return (int) reader->numChannels; }
    int getBitsPerSample() const noexcept { return (int) reader->bitsPerSample; }
    juce::int64 getLength() const noexcept { return reader->lengthInSamples; }

private:
    class ShortReadDetectingStream;

    AudioInput (const juce::File& source, std::unique_ptr<juce::AudioFormatReader> openedReader, ShortReadDetectingStream& stream);

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    ShortReadDetectingStream* stream; // owned by the reader
    bool uncompressed;
};

/** An audio file being written block by block into a hidden scratch file beside the target,
    which replaces the target only when commit() succeeds: a failed, abandoned or interrupted
    write leaves any earlier file as it was and no scratch file behind. */
class AudioOutput
{
public:
    /** Starts a file in the format its name's extension names. An integer width gets its
        samples rounded, and with dither asked dithered at 8 and 16 bits from the seed given
        (IntegerConversion); 32-bit float keeps them as they are, beyond full scale too. */
    static std::unique_ptr<AudioOutput> create (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample,
                                                bool dither, juce::uint64 ditherSeed, juce::String& error);

    /** The sample width an output file gets: the one asked for (0: none), else the input's when
        the target's format holds it, else 24-bit integer. Nothing, with the reason, when the
        format cannot hold the width asked for or the extension names no format. */
    static std::optional<int> bitsFor (const juce::File& target, int inputBits, int requestedBits, juce::String& error);

    ~AudioOutput();

    /** Appends the buffer's first numSamples samples. False once the file system refused a write. */
    bool write (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** Finishes the file (the writer writes its last bytes and header), which can then be read
        back from written(). False, with the reason, when any write failed. */
    bool finish (juce::String& error);

    /** The finished file, still in its scratch place. */
    juce::File written() const { return scratch->getFile(); }

    /** Finishes the file and moves it to the target. False, with the reason, when any write failed. */
    bool commit (juce::String& error);

    int bitsPerSample() const noexcept { return writer->getBitsPerSample(); }

    /** Whether the file holds integer samples, which clip beyond full scale. */
    bool isInteger() const noexcept { return integers.has_value(); }

    /** Samples clipped so far, and the highest magnitude written (1.0 is full scale): 0 for a
        float output, which clips nothing. */
    juce::int64 clippedSamples() const noexcept { return integers ? integers->clippedSamples() : 0; }
    float peak() const noexcept { return integers ? integers->peak() : 0.0f; }

private:
    explicit AudioOutput (std::unique_ptr<ScratchFiles::File> scratch);

    std::unique_ptr<ScratchFiles::File> scratch;
    bool failed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::optional<IntegerConversion> integers;
    std::vector<std::vector<int>> integerSamples; // per channel, as long as the longest block written
    std::vector<const int*> integerChannels;      // what the writer takes: each channel's samples, then null
    juce::int64 framesWritten = 0;
};
