#pragma once

#include "helpers/ChildProcessRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

/** Starts the tool with the arguments (bytes) and its output discarded, without waiting for it:
    inChild runs in the child just before the tool starts (to ignore a signal, set a variable).
    No core file is written (SIGQUIT's default action would write one into the test's folder).
    Returns its process id. */
inline pid_t startToolProcess (const std::vector<std::string>& arguments, const std::function<void()>& inChild = {})
{
    std::vector<std::string> strings { VENDRILL_RENDER_TOOL };
    strings.insert (strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto pid = fork();

    if (pid == 0)
    {
        const auto devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);

        const rlimit noCoreFile {};
        setrlimit (RLIMIT_CORE, &noCoreFile);

        if (inChild)
            inChild();

        execv (argv[0], argv.data());
        _exit (127);
    }

    return pid;
}

/** A WAV header of 44 bytes that claims a data chunk of the given size and the given format. */
inline juce::MemoryBlock claimingWavHeader (juce::uint32 dataBytes, juce::uint16 channels, juce::uint32 rate, juce::uint16 bits)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (dataBytes + 36));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1); // integer PCM
    header.writeShort ((short) channels);
    header.writeInt ((int) rate);
    header.writeInt ((int) (rate * channels * bits / 8));
    header.writeShort ((short) (channels * bits / 8));
    header.writeShort ((short) bits);
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    return header.getMemoryBlock();
}

/** An AIFF file's COMM chunk for 48 kHz samples, then its SSND chunk holding `soundBytes` bytes
    of zeros (after its 8-byte header). */
inline juce::MemoryBlock aiffCommAndSound (short channels, int frames, short bits, int soundBytes)
{
    juce::MemoryOutputStream chunks;
    chunks.write ("COMM", 4);
    chunks.writeIntBigEndian (18);
    chunks.writeShortBigEndian (channels);
    chunks.writeIntBigEndian (frames);
    chunks.writeShortBigEndian (bits);
    const unsigned char rate48k[] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    chunks.write (rate48k, sizeof (rate48k));
    chunks.write ("SSND", 4);
    chunks.writeIntBigEndian (8 + soundBytes);
    chunks.writeRepeatedByte (0, (size_t) (8 + soundBytes));
    return chunks.getMemoryBlock();
}

/** A FORM/AIFF file around the chunks given (each already written with its id and size). */
inline juce::MemoryBlock aiffFile (const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    aiff.writeIntBigEndian (4 + (int) chunks.getSize());
    aiff.write ("AIFF", 4);
    aiff << chunks;
    return aiff.getMemoryBlock();
}

/** An AIFF holding one 16-byte list chunk (comments or markers) that claims the entries given. */
inline juce::MemoryBlock aiffListClaiming (const char* chunkId, juce::uint16 entries)
{
    juce::MemoryOutputStream chunk;
    chunk.write (chunkId, 4);
    chunk.writeIntBigEndian (16);
    chunk.writeShortBigEndian ((short) entries);
    chunk.writeRepeatedByte (0, 14);
    return aiffFile (chunk.getMemoryBlock());
}

/** A scratch folder per test, and the tool run as a separate process with its output kept. */
struct RenderToolFixture : testing::Test
{
    /** Runs the tool; a death by signal fails the test whatever the caller expects. */
    ChildProcessRun render (const juce::StringArray& arguments)
    {
        juce::StringArray command { VENDRILL_RENDER_TOOL };
        command.addArray (arguments);
        auto run = runChildProcess (command);
        EXPECT_FALSE (run.killedBySignal) << "vendrill-render died by signal " << run.exitCode - 128 << "\n" << run.output;
        return run;
    }

    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }

    /** Writes a test signal in the format the extension names at the given bit depth. */
    juce::File writeInput (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
    {
        const auto target = file (name);
        juce::WavAudioFormat wav;
        auto* stream = new juce::FileOutputStream (target);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream, rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return target;
    }

    struct Clip
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        int bits = 0;
        bool isFloat = false;
    };

    static Clip read (const juce::File& source)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (source.createInputStream().release(), true));
        Clip clip;
        if (reader == nullptr)
            return clip;
        clip.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&clip.audio, 0, clip.audio.getNumSamples(), 0, true, true);
        clip.rate = reader->sampleRate;
        clip.bits = (int) reader->bitsPerSample;
        clip.isFloat = reader->usesFloatingPointData;
        return clip;
    }

    /** A file outside the scratch folder, for inputs that are not audio. */
    juce::File fixture (const juce::String& name, const juce::MemoryBlock& contents) const
    {
        const auto target = fixtures.getFile().getChildFile (name);
        target.replaceWithData (contents.getData(), contents.getSize());
        return target;
    }

    /** Whether two renders wrote the same samples. */
    static bool sameAudio (const juce::File& a, const juce::File& b)
    {
        const auto first = read (a), second = read (b);
        if (first.audio.getNumSamples() == 0 || first.audio.getNumChannels() != second.audio.getNumChannels() ||
            first.audio.getNumSamples() != second.audio.getNumSamples())
            return false;

        for (int channel = 0; channel < first.audio.getNumChannels(); ++channel)
            if (std::memcmp (first.audio.getReadPointer (channel), second.audio.getReadPointer (channel),
                             sizeof (float) * (size_t) first.audio.getNumSamples()) != 0)
                return false;

        return true;
    }

    juce::TemporaryFile folder { "vendrill-render-test" }, fixtures { "vendrill-render-fixtures" };

    void SetUp() override
    {
        folder.getFile().createDirectory();
        fixtures.getFile().createDirectory();
    }

    void TearDown() override
    {
        folder.getFile().deleteRecursively();
        fixtures.getFile().deleteRecursively();
    }
};
