#include "AudioFileIO.h"

namespace
{
/** A file stream that remembers whether a read came back short: an uncompressed reader asks
    for exactly the sample bytes its header promised, so a short read means a truncated file
    (which JUCE's readers silently fill with zeros). */
class ShortReadDetectingStream : public juce::InputStream
{
public:
    explicit ShortReadDetectingStream (std::unique_ptr<juce::FileInputStream> source) :
        file (std::move (source))
    {
    }

    int read (void* destination, int bytes) override
    {
        const auto count = file->read (destination, bytes);
        shortRead = shortRead || count < bytes;
        return count;
    }

    juce::int64 getTotalLength() override { return file->getTotalLength(); }
    bool isExhausted() override { return file->isExhausted(); }
    juce::int64 getPosition() override { return file->getPosition(); }
    bool setPosition (juce::int64 position) override { return file->setPosition (position); }

    bool shortRead = false;

private:
    std::unique_ptr<juce::FileInputStream> file;
};
} // namespace

std::optional<AudioClip> readAudioClip (const juce::File& file, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "the input is a folder: " + file.getFullPathName();
        return std::nullopt;
    }

    if (! file.existsAsFile())
    {
        error = "no input file " + file.getFullPathName();
        return std::nullopt;
    }

    auto fileStream = file.createInputStream();

    if (fileStream == nullptr)
    {
        error = "cannot open " + file.getFullPathName() + " for reading";
        return std::nullopt;
    }

    auto* stream = new ShortReadDetectingStream (std::move (fileStream));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::unique_ptr<juce::InputStream> (stream)));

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

    // FLAC's decoder reads ahead in large chunks, so only the uncompressed formats can tell.
    const auto uncompressed = reader->getFormatName() != "FLAC file";
    stream->shortRead = false;

    if (! reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true))
    {
        error = "reading " + file.getFullPathName() + " failed";
        return std::nullopt;
    }

    if (uncompressed && stream->shortRead)
    {
        error = file.getFullPathName() + " is truncated: its header promises " + juce::String (clip.samples.getNumSamples()) +
                " samples (" + juce::String (clip.samples.getNumSamples() / clip.sampleRate, 2) + " s), but the file ends before them";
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
