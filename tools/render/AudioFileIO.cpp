#include "AudioFileIO.h"

#include "FileIdentity.h"
#include "ScratchFiles.h"

#include "dsp/SampleRateRange.h"

#include <cstring>

/** A file stream that remembers whether a read came back short: an uncompressed reader asks
    for exactly the sample bytes its header promised, so a short read means a truncated file
    (which JUCE's readers silently fill with zeros). It also remembers whether a reader asked for
    bytes past the end: FLAC's decoder reads ahead in large chunks, so a short read is normal at
    its last frame, but it asks whether the file is exhausted only when it needs bytes the file
    no longer holds, which in a complete file it never does for frames the header promised. */
class AudioInput::ShortReadDetectingStream : public juce::InputStream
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
        askedPastTheEnd = askedPastTheEnd || (count == 0 && bytes > 0);
        return count;
    }

    juce::int64 getTotalLength() override { return file->getTotalLength(); }

    bool isExhausted() override
    {
        const auto exhausted = file->isExhausted();
        askedPastTheEnd = askedPastTheEnd || exhausted;
        return exhausted;
    }

    juce::int64 getPosition() override { return file->getPosition(); }
    bool setPosition (juce::int64 position) override { return file->setPosition (position); }

    bool shortRead = false, askedPastTheEnd = false;

private:
    std::unique_ptr<juce::FileInputStream> file;
};

namespace
{
/** The stream handed to a format writer, which owns it, over the scratch file: every write
    reaches the file whole or marks the output failed. (JUCE's file stream ignores a write the
    file system took only part of, as on a disk that fills up, and reports only writes refused
    outright.) The writers write their last bytes as they are destroyed, so this is where every
    writer's failure shows. */
class FailureRecordingStream : public juce::OutputStream
{
public:
    FailureRecordingStream (ScratchFiles::File& target, bool& failedFlag) :
        file (target),
        failed (failedFlag)
    {
    }

    bool write (const void* data, size_t numBytes) override
    {
        const auto written = ! failed && file.write (data, numBytes);
        position += (juce::int64) numBytes;
        return record (written);
    }

    void flush() override {}
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return record (! failed && file.seek (newPosition));
    }

private:
    bool record (bool succeeded)
    {
        failed = failed || ! succeeded;
        return succeeded;
    }

    ScratchFiles::File& file;
    bool& failed;
    juce::int64 position = 0;
};

/** What is wrong with the entries of a WAV file's LIST/adtl chunk (the cue texts) that starts
    at the stream's position and holds the bytes given, or nothing. JUCE's reader takes a label
    or note entry's text to be its size less 4 bytes and a region text's its size less 20: a
    shorter entry makes that a negative size, which reads the whole rest of the file into a
    string, entry after entry (1.6 MB of empty labels took 12.5 s). */
juce::String damagedCueTexts (juce::InputStream& in, juce::int64 bytes)
{
    const auto end = in.getPosition() + bytes;

    struct Entry
    {
        const char* name;
        juce::int64 fixedPart;
    };
    static constexpr Entry withFixedPart[] { { "labl", 4 }, { "note", 4 }, { "ltxt", 20 } };

    while (in.getPosition() + 8 <= end)
    {
        const auto type = in.readIntBigEndian();
        const auto size = (juce::int64) (juce::uint32) in.readInt();

        for (const auto& entry : withFixedPart)
            if (type == (int) juce::ByteOrder::bigEndianInt (entry.name) && size < entry.fixedPart)
                return "its LIST chunk holds a " + juce::String (entry.name) + " entry of " + juce::String (size) +
                       " bytes, less than the " + juce::String (entry.fixedPart) + " every such entry has";

        // JUCE's reader steps over an entry in 32-bit arithmetic: one claiming 4 GB wraps to
        // a step of none, and the next entry is read from the bytes of this one.
        if (in.getPosition() + size > end)
            return "its LIST chunk holds an entry of " + juce::String (size) + " bytes, more than the chunk holds";

        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            break;
    }

    return {};
}

/** What is wrong with an AIFF file's cate chunk (its categories: 4 bytes, then tags in fields of
    50 or 118 bytes) that starts at the stream's position, claims `size` bytes and holds `held`,
    or nothing. JUCE's reader reads the tags as the size less 4 bytes: a shorter chunk makes that
    negative, which reads the whole rest of the file, chunk after chunk (0.8 MB of empty cate
    chunks took 9.9 s). It tests 3 bytes wherever a tag may begin (at an even offset) while any
    byte is left, reading past its buffer when a capital letter (how a tag begins) stands at such
    an offset among the last two bytes: such a chunk is refused too (real chunks end in a field's
    zero padding). */
juce::String damagedCategories (juce::InputStream& in, juce::int64 size, juce::int64 held)
{
    if (size < 4)
        return "its cate chunk of " + juce::String (size) + " bytes is shorter than the 4 every such chunk has";

    const auto tagBytes = juce::jmin (size, held) - 4;
    const auto tagsStart = in.getPosition() + 4;

    for (auto offset = juce::jmax ((juce::int64) 0, tagBytes - 2); offset < tagBytes; ++offset)
    {
        in.setPosition (tagsStart + offset);

        if (const auto byte = in.readByte(); (offset & 1) == 0 && byte >= 'A' && byte <= 'Z')
            return "its cate chunk ends inside a tag";
    }

    return {};
}

/** What is wrong with a chunk whose claim JUCE's readers trust before reading it, or nothing.
    Some chunks are read into memory of the size they claim (a WAV file's bext, smpl, inst and
    cue chunks, an AIFF file's INST chunk: a damaged size of 3 GB is 3 GB allocated); a WAV
    file's LIST chunk is read entry by entry until its claimed end, and past the end of the file
    that loop never ends; an AIFF file's comment and marker chunks are stepped through entry by
    entry, as many as they claim, even past their end (65,535 entries take seconds). Such files
    are refused before JUCE reads them; the samples' own claim is checked against the file once
    the header is read. Other chunks and files pass unchecked. The file is read through a buffer:
    a file of many small chunks is read in a few system calls, not a few per chunk. */
juce::String damagedChunk (const juce::File& file)
{
    juce::FileInputStream fileStream (file);

    if (! fileStream.openedOk())
        return {};

    juce::BufferedInputStream in (fileStream, 1 << 16);

    const auto is = [] (int type, const char* name) { return type == (int) juce::ByteOrder::bigEndianInt (name); };
    const auto kind = in.readIntBigEndian();
    const auto wav = is (kind, "RIFF") || is (kind, "RF64");

    if (! wav && ! is (kind, "FORM"))
        return {};

    in.readInt();
    const auto form = in.readIntBigEndian();

    if (wav ? ! is (form, "WAVE") : ! is (form, "AIFF") && ! is (form, "AIFC"))
        return {};

    struct Chunk
    {
        const char* name;
        bool inWav;
    };
    static constexpr Chunk sizedByClaim[] { { "bext", true }, { "smpl", true }, { "inst", true }, { "INST", true },
                                            { "cue ", true }, { "LIST", true }, { "INST", false } };

    // The chunks are stepped through as JUCE's WAV reader steps: an RF64 file's data chunk
    // takes the size its ds64 chunk gives, and the reader looks for that ds64 chunk first
    // without stepping back when it is something else.
    juce::int64 rf64DataSize = 0;

    if (is (kind, "RF64") && is (in.readIntBigEndian(), "ds64"))
    {
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto end = in.getPosition() + size + (size & 1);

        if (size < 28)
            return {}; // JUCE's reader reads no further

        in.readInt64();
        rf64DataSize = in.readInt64();
        in.setPosition (end);
    }

    while (! in.isExhausted())
    {
        const auto type = in.readIntBigEndian();
        const auto claim = (juce::int64) (juce::uint32) (wav ? in.readInt() : in.readIntBigEndian());
        const auto size = is (type, "data") && rf64DataSize > 0 ? rf64DataSize : claim;
        const auto start = in.getPosition();
        const auto held = juce::jmin (size, in.getTotalLength() - start);

        for (const auto& chunk : sizedByClaim)
            if (chunk.inWav == wav && is (type, chunk.name) && size > held)
                return "its " + juce::String (chunk.name).trim() + " chunk claims " + juce::String (size) +
                       " bytes, more than the file holds";

        // JUCE's reader walks a LIST chunk's cue texts until the chunk's end with its pad byte,
        // and never stops at the file's end: an odd-sized last chunk without its pad byte loops.
        if (wav && is (type, "LIST") && start + size + (size & 1) > in.getTotalLength())
            return "its LIST chunk of " + juce::String (size) + " bytes lacks the pad byte after it";

        if (wav && is (type, "LIST") && size >= 4 && is (in.readIntBigEndian(), "adtl"))
            if (const auto damage = damagedCueTexts (in, size - 4); damage.isNotEmpty())
                return damage;

        // Each comment or marker takes at least 8 bytes of what the chunk holds, which is no
        // more than what is left of the file.
        if (! wav && (is (type, "COMT") || is (type, "MARK")) && (juce::int64) (juce::uint16) in.readShortBigEndian() * 8 > held - 2)
            return is (type, "COMT") ? "its comment chunk claims more comments than it holds"
                                     : "its marker chunk claims more markers than it holds";

        if (! wav && is (type, "cate"))
            if (const auto damage = damagedCategories (in, size, held); damage.isNotEmpty())
                return damage;

        if (! in.setPosition (start + size + (size & 1)))
            break;
    }

    return {};
}

/** The most frames a file of that size can hold: uncompressed, every frame takes its full
    width in the file; FLAC needs at least about 11 bytes for a frame of up to 65,535 samples
    (silence, coded as constant subframes), so no valid FLAC file holds more than 8,192 frames a
    byte. */
double largestFrameCount (juce::int64 fileBytes, const juce::AudioFormatReader& reader, bool uncompressed)
{
    constexpr double flacFramesPerByte = 8192.0;

    if (! uncompressed)
        return (double) fileBytes * flacFramesPerByte;

    const auto frameBytes = (double) reader.numChannels * juce::jmax (1.0, (double) reader.bitsPerSample / 8.0);
    return (double) fileBytes / frameBytes;
}

juce::String describeTruncation (const juce::File& file, const juce::AudioFormatReader& reader)
{
    return file.getFullPathName() + " is truncated: its header promises " + juce::String (reader.lengthInSamples) + " samples (" +
           juce::String ((double) reader.lengthInSamples / reader.sampleRate, 2) + " s), but the file ends before them";
}
} // namespace

void registerRenderFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
}

std::optional<AudioInput> AudioInput::open (const juce::File& file, juce::String& error)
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

    if (! FileIdentity::isRegularFile (file))
    {
        error = file.getFullPathName() + " is not a regular file";
        return std::nullopt;
    }

    auto fileStream = file.createInputStream();

    if (fileStream == nullptr)
    {
        error = "cannot open " + file.getFullPathName() + " for reading";
        return std::nullopt;
    }

    if (const auto damage = damagedChunk (file); damage.isNotEmpty())
    {
        error = file.getFullPathName() + " is damaged: " + damage;
        return std::nullopt;
    }

    auto* stream = new ShortReadDetectingStream (std::move (fileStream));
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::unique_ptr<juce::InputStream> (stream)));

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

    if (! SampleRateRange::contains (reader->sampleRate))
    {
        error = file.getFileName() + " has a sample rate of " + juce::String (reader->sampleRate) +
                " Hz; supported: " + juce::String (SampleRateRange::lowest) + " to " + juce::String (SampleRateRange::highest) + " Hz";
        return std::nullopt;
    }

    // The widths JUCE's WAV and AIFF readers convert (narrower ones make a frame 0 whole bytes
    // wide, which they divide by) and the output, which keeps the input's width, can be written in.
    if (reader->bitsPerSample != 8 && reader->bitsPerSample != 16 && reader->bitsPerSample != 24 && reader->bitsPerSample != 32)
    {
        error = file.getFileName() + " has " + juce::String (reader->bitsPerSample) + "-bit samples; supported: 8, 16, 24 and 32 bits";
        return std::nullopt;
    }

    // What the header claims is checked against the file before anything is read.
    const auto uncompressed = reader->getFormatName() != "FLAC file";

    if (reader->lengthInSamples < 0 || (double) reader->lengthInSamples > largestFrameCount (file.getSize(), *reader, uncompressed))
    {
        error = describeTruncation (file, *reader);
        return std::nullopt;
    }

    return AudioInput (file, std::move (reader), *stream);
}

AudioInput::AudioInput (const juce::File& source, std::unique_ptr<juce::AudioFormatReader> openedReader, ShortReadDetectingStream& input) :
    file (source),
    reader (std::move (openedReader)),
    stream (&input),
    uncompressed (reader->getFormatName() != "FLAC file")
{
}

bool AudioInput::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples, juce::String& error)
{
    stream->shortRead = stream->askedPastTheEnd = false;

    if (! reader->read (&buffer, 0, numSamples, start, true, true))
    {
        error = "reading " + file.getFullPathName() + " failed";
        return false;
    }

    if (uncompressed ? stream->shortRead : stream->askedPastTheEnd)
    {
        error = describeTruncation (file, *reader);
        return false;
    }

    return true;
}

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& target, double sampleRate, int numChannels, int bitsPerSample,
                                                  bool dither, juce::uint64 ditherSeed, juce::String& error)
{
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);
    auto* format = formats.findFormatForFileExtension (target.getFileExtension());

    if (format == nullptr)
    {
        error = "cannot write \"" + target.getFileExtension() + "\" files; use .wav, .aiff or .flac";
        return nullptr;
    }

    auto scratch = ScratchFiles::File::create (target, error);

    if (scratch == nullptr)
        return nullptr;

    std::unique_ptr<AudioOutput> output (new AudioOutput (std::move (scratch)));
    auto stream = std::make_unique<FailureRecordingStream> (*output->scratch, output->failed);
    output->writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (output->writer == nullptr)
    {
        error = "cannot write " + juce::String (bitsPerSample) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate) +
                " Hz to " + target.getFullPathName();
        return nullptr;
    }

    stream.release(); // the writer owns it now

    if (! output->writer->isFloatingPoint())
    {
        output->integers.emplace (bitsPerSample, dither, ditherSeed);
        output->integerSamples.resize ((size_t) numChannels);
    }

    return output;
}

std::optional<int> AudioOutput::bitsFor (const juce::File& target, int inputBits, int requestedBits, juce::String& error)
{
    juce::AudioFormatManager formats;
    registerRenderFormats (formats);
    auto* format = formats.findFormatForFileExtension (target.getFileExtension());

    if (format == nullptr)
    {
        error = "cannot write \"" + target.getFileExtension() + "\" files; use .wav, .aiff or .flac";
        return std::nullopt;
    }

    const auto widths = format->getPossibleBitDepths();

    if (requestedBits != 0 && ! widths.contains (requestedBits))
    {
        juce::StringArray held;
        for (auto width : widths)
            held.add (juce::String (width));
        error = target.getFileName() + ": a " + format->getFormatName() + " holds samples of " + held.joinIntoString (" or ") +
                " bits, not " + juce::String (requestedBits);
        return std::nullopt;
    }

    return requestedBits != 0 ? requestedBits : widths.contains (inputBits) ? inputBits : 24;
}

AudioOutput::AudioOutput (std::unique_ptr<ScratchFiles::File> file) :
    scratch (std::move (file))
{
}

AudioOutput::~AudioOutput()
{
    writer.reset(); // writes through the scratch file, so it goes first
}

bool AudioOutput::write (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (! integers.has_value())
    {
        failed = ! writer->writeFromAudioSampleBuffer (buffer, 0, numSamples) || failed;
        return ! failed;
    }

    // JUCE's own conversion rounds to 32 bits and then drops the low bits, which floors; the
    // samples are rounded here instead, and the writer's narrowing of them is exact.
    integerChannels.clear();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto& samples = integerSamples[(size_t) channel];
        samples.resize (juce::jmax (samples.size(), (size_t) numSamples));
        integers->convert (buffer.getReadPointer (channel), samples.data(), numSamples, channel, framesWritten);
        integerChannels.push_back (samples.data());
    }

    integerChannels.push_back (nullptr);
    framesWritten += numSamples;
    failed = ! writer->write (integerChannels.data(), numSamples) || failed;
    return ! failed;
}

bool AudioOutput::finish (juce::String& error)
{
    writer.reset(); // the writer finishes the file as it closes

    if (failed)
    {
        const auto reason = scratch->failureReason();
        error = "writing " + scratch->getTarget().getFullPathName() + " failed" +
                (reason != 0 ? ": " + juce::String (std::strerror (reason)) : juce::String());
        return false;
    }

    return true;
}

bool AudioOutput::commit (juce::String& error) { return finish (error) && scratch->moveOver (error); }
