#include "AudioFileIO.h"

std::optional<AudioClip> readAudioClip (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no input file " + file.getFullPathName();
        return std::nullopt;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as WAV, AIFF or FLAC audio";
        return std::nullopt;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported";
        return std::nullopt;
    }

    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        error = file.getFileName() + " is too long";
        return std::nullopt;
    }

    AudioClip clip;
    clip.sampleRate = reader->sampleRate;
    clip.bitsPerSample = (int) reader->bitsPerSample;
    clip.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true))
    {
        error = "reading " + file.getFullPathName() + " failed";
        return std::nullopt;
    }

    return clip;
}

bool writeAudioClip (const AudioClip& clip, const juce::File& file, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    if (format == nullptr)
    {
        error = "cannot write \"" + file.getFileExtension() + "\" files; use .wav, .aiff or .flac";
        return false;
    }

    juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer;

        if (stream != nullptr)
            writer.reset (format->createWriterFor (stream.get(), clip.sampleRate, (unsigned int) clip.samples.getNumChannels(),
                                                   clip.bitsPerSample, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write " + juce::String (clip.bitsPerSample) + "-bit " + format->getFormatName() + " at " +
                    juce::String (clip.sampleRate) + " Hz to " + file.getFullPathName();
            return false;
        }

        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (clip.samples, 0, clip.samples.getNumSamples()) || ! writer->flush())
        {
            error = "writing " + file.getFullPathName() + " failed";
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }

    return true;
}
