// vendrill-render run as a process on what a hostile or careless user hands it: audio files whose
// chunks lie, truncated FLAC, formats it does not document, a TMPDIR that is no folder, signals
// and crashes while an LV2 bundle is hosted, the tool in a folder whose name is not UTF-8, a
// private file rendered over. Each case is refused with one line, or rendered, within seconds.
#include "helpers/ChildProcessRun.h"
#include "helpers/SignalHelpers.h"
#include "render/RenderToolFixture.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

/** A playable WAV (16-bit stereo, 4,800 frames) followed by the bytes given. */
juce::MemoryBlock wavFollowedBy (const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt ((int) (36 + 4800 * 4 + chunks.getSize()));
    const auto header = claimingWavHeader (4800 * 4, 2, 48000, 16);
    wav.write (static_cast<const char*> (header.getData()) + 8, header.getSize() - 8);
    wav.writeRepeatedByte (0, 4800 * 4);
    wav << chunks;
    return wav.getMemoryBlock();
}

/** The same as an RF64 file, whose data chunk's size is in its ds64 chunk (its own says -1). */
juce::MemoryBlock rf64FollowedBy (const juce::MemoryBlock& chunks)
{
    const auto wav = wavFollowedBy (chunks);
    juce::MemoryOutputStream rf64;
    rf64.write ("RF64", 4);
    rf64.writeInt (-1);
    rf64.write ("WAVEds64", 8);
    rf64.writeInt (28);
    rf64.writeInt64 ((juce::int64) wav.getSize() + 28);
    rf64.writeInt64 (4800 * 4);
    rf64.writeInt64 (4800);
    rf64.writeInt (0);
    rf64.write (static_cast<const char*> (wav.getData()) + 12, 28); // fmt
    rf64.write ("data", 4);
    rf64.writeInt (-1);
    rf64.write (static_cast<const char*> (wav.getData()) + 48, wav.getSize() - 48);
    return rf64.getMemoryBlock();
}

/** A LIST/adtl chunk holding the entries (each already written with its id and size), claiming
    `extra` bytes more than it holds. */
juce::MemoryBlock cueTextList (const juce::MemoryBlock& entries, int extra = 0)
{
    juce::MemoryOutputStream list;
    list.write ("LIST", 4);
    list.writeInt ((int) (4 + entries.getSize()) + extra);
    list.write ("adtl", 4);
    list << entries;
    return list.getMemoryBlock();
}

/** `count` cue text entries of the type, each claiming `size` bytes and holding `held` (a cue
    id, then text; by default what it claims, with its pad byte). */
juce::MemoryBlock cueTexts (const char* type, int count, int size, int held = -1)
{
    juce::MemoryOutputStream entries;
    for (int i = 0; i < count; ++i)
    {
        entries.write (type, 4);
        entries.writeInt (size);
        entries.writeRepeatedByte ('a', (size_t) (held < 0 ? size + (size & 1) : held));
    }
    return entries.getMemoryBlock();
}

/** The bytes given, then the others. */
juce::MemoryBlock followedBy (juce::MemoryBlock block, const std::string& others)
{
    block.append (others.data(), others.size());
    return block;
}

/** A file built from chunks that may lie, and the damage it is refused for (nullptr: it renders). */
struct DamagedFileCase
{
    const char* name;
    juce::MemoryBlock chunks;
    const char* message;
};

/** A playable AIFF (16-bit stereo, 4,800 frames) followed by the chunks given. */
juce::MemoryBlock playableAiffFollowedBy (const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream aiff;
    aiff << aiffCommAndSound (2, 4800, 16, 4800 * 4) << chunks;
    return aiffFile (aiff.getMemoryBlock());
}

/** Renders the case's chunks, in the file `around` makes of them, within 20 s: refused naming
    the damage, nothing written, or rendered whole. */
void expectRefusedAtOnceOrRendered (RenderToolFixture& f, const DamagedFileCase& c, const char* extension,
                                    juce::MemoryBlock (*around) (const juce::MemoryBlock&))
{
    SCOPED_TRACE (c.name);
    const auto input = f.fixture (c.name + juce::String (extension), around (c.chunks));
    const auto output = f.file (juce::String (c.name) + "-out.wav");
    const auto run = runChildProcess ({ VENDRILL_RENDER_TOOL, input.getFullPathName(), output.getFullPathName() }, 20000);

    if (run.killedBySignal)
    {
        ADD_FAILURE() << "no answer within 20 s";
    }
    else if (c.message == nullptr)
    {
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (RenderToolFixture::read (output).audio.getNumSamples(), 4800);
    }
    else
    {
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (input.getFullPathName() + " is damaged: " + c.message)) << run.output;
        EXPECT_FALSE (output.exists());
    }
}

/** Chunks that lie about their size in the shapes that made JUCE's WAV reader loop for ever at
    the file's end (a LIST claiming more than the file holds) or read the rest of the file once
    per entry (cue texts shorter than their fixed part: 100,000 empty labels, 0.8 MB, took
    3.5 s, twice as many 12.5 s). Each is refused within the time limit, naming the damage; the same file with sound
    labels renders (a control: the check refuses only what is damaged). */
TEST_F (RenderToolFixture, WavChunksThatLieAboutTheirSizeAreRefusedAtOnce)
{
    const DamagedFileCase cases[] {
        { "ListClaimingMoreThanTheFile", cueTextList (cueTexts ("labl", 3, 8), 1000),
          "its LIST chunk claims 1052 bytes, more than the file holds" },
        { "InfoListClaimingMoreThanTheFile",
          []
          {
              juce::MemoryOutputStream list;
              list.write ("LIST", 4);
              list.writeInt (1000);
              list.write ("INFOINAM", 8);
              list.writeInt (4);
              list.write ("name", 4);
              return list.getMemoryBlock();
          }(),
          "its LIST chunk claims 1000 bytes" },
        { "ManyEmptyLabels", cueTextList (cueTexts ("labl", 100000, 0)), "its LIST chunk holds a labl entry of 0 bytes, less than the 4" },
        { "ShortNote", cueTextList (cueTexts ("note", 1, 2)), "its LIST chunk holds a note entry of 2 bytes, less than the 4" },
        { "ShortRegionText", cueTextList (cueTexts ("ltxt", 2000, 19)), "its LIST chunk holds a ltxt entry of 19 bytes, less than the 20" },
        { "OddListOneByteShortOfItsPad", cueTextList (followedBy (cueTexts ("labl", 1, 4), "X")),
          "its LIST chunk of 17 bytes lacks the pad byte after it" },
        { "OddListThreeBytesShortOfItsPad", cueTextList (followedBy (cueTexts ("labl", 1, 4), "XYZ")),
          "its LIST chunk of 19 bytes lacks the pad byte after it" },
        { "OddListSevenBytesShortOfItsPad", cueTextList (followedBy (cueTexts ("labl", 1, 4), "XYZXYZX")),
          "its LIST chunk of 23 bytes lacks the pad byte after it" },
        { "OddListWithItsPad", followedBy (cueTextList (followedBy (cueTexts ("labl", 1, 4), "X")), std::string (1, '\0')), nullptr },
        { "ManyLabelsClaimingFourGigabytes", cueTextList (cueTexts ("labl", 100000, -1, 0)),
          "its LIST chunk holds an entry of 4294967295 bytes, more than the chunk holds" },
        { "ManySoundLabels", cueTextList (cueTexts ("labl", 100000, 4)), nullptr },
        { "Rf64WithSoundLabels", cueTextList (cueTexts ("labl", 3, 8)), nullptr },
        { "Rf64ListAfterItsData", cueTextList (cueTexts ("labl", 3, 8), 1000),
          "its LIST chunk claims 1052 bytes, more than the file holds" },
    };

    for (const auto& c : cases)
        expectRefusedAtOnceOrRendered (*this, c, ".wav", juce::String (c.name).startsWith ("Rf64") ? rf64FollowedBy : wavFollowedBy);
}

/** An AIFF file's cate chunks (its categories) in the shapes that made JUCE's reader read the
    rest of the file once per chunk (shorter than their 4-byte header: 100,000 empty ones, 0.8
    MB, took 9.9 s) or read past its buffer (a tag begun in the chunk's last two bytes). Each is
    refused within the time limit; sound categories render. */
TEST_F (RenderToolFixture, AiffCategoryChunksThatLieAboutTheirSizeAreRefusedAtOnce)
{
    const auto categories = [] (int count, int size, const std::string& tags)
    {
        juce::MemoryOutputStream chunks;
        for (int i = 0; i < count; ++i)
        {
            chunks.write ("cate", 4);
            chunks.writeIntBigEndian (size);
            chunks.write (tags.data(), tags.size());
        }
        return chunks.getMemoryBlock();
    };
    const auto field = [] (const char* tag) { return (std::string (tag) + std::string (50, '\0')).substr (0, 50); };

    const DamagedFileCase cases[] {
        { "ManyEmptyCategoryChunks", categories (100000, 0, {}), "its cate chunk of 0 bytes is shorter than the 4 every such chunk has" },
        { "ThreeByteCategoryChunk", categories (1, 3, "abc"), "its cate chunk of 3 bytes is shorter than the 4" },
        { "TagBegunInTheLastByte", categories (1, 4 + 50 + 1, std::string (4, '\0') + field ("Jazz") + "J"),
          "its cate chunk ends inside a tag" },
        { "TagBegunInTheLastTwoBytes", categories (1, 4 + 2, std::string (4, '\0') + "Ja"), "its cate chunk ends inside a tag" },
        { "SoundCategories", categories (1, 4 + 100, std::string (4, '\0') + field ("Jazz") + field ("Bass")), nullptr },
    };

    for (const auto& c : cases)
        expectRefusedAtOnceOrRendered (*this, c, ".aiff", playableAiffFollowedBy);
}

/** FLAC files in the shapes encoders write (JUCE's fastest and strongest compression, whose
    frames hold 1,152 and 4,096 samples; mono and stereo; 16 and 24 bits; lengths that end on
    and off a frame), each cut short anywhere (a fifth, half, 100 bytes and one byte before its
    end): the render fails naming what the header promised, where JUCE's reader filled the rest
    with silence and the render passed; each whole file renders every frame. */
TEST_F (RenderToolFixture, ATruncatedFlacFailsInsteadOfRenderingSilence)
{
    struct Shape
    {
        int channels, bits, frames, quality;
    };

    for (const auto shape :
         { Shape { 2, 16, 96000, 0 }, Shape { 2, 24, 96000, 8 }, Shape { 1, 16, 4096 * 5, 5 }, Shape { 2, 16, 1153, 0 } })
    {
        SCOPED_TRACE (std::to_string (shape.channels) + " channels, " + std::to_string (shape.bits) + " bits, " +
                      std::to_string (shape.frames) + " frames, quality " + std::to_string (shape.quality));
        juce::MemoryBlock whole;
        {
            juce::FlacAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
                new juce::MemoryOutputStream (whole, false), 48000.0, (unsigned) shape.channels, shape.bits, {}, shape.quality));
            ASSERT_NE (writer, nullptr);
            writer->writeFromAudioSampleBuffer (signals::noise (shape.channels, shape.frames), 0, shape.frames);
        }
        const auto promise = "is truncated: its header promises " + juce::String (shape.frames) + " samples";

        for (const auto kept : { whole.getSize() / 5, whole.getSize() / 2, whole.getSize() - 100, whole.getSize() - 1, whole.getSize() })
        {
            SCOPED_TRACE ("bytes kept: " + std::to_string (kept) + " of " + std::to_string (whole.getSize()));
            const auto cut = fixture ("cut.flac", juce::MemoryBlock (whole.getData(), kept));
            const auto output = file ("cut-out.wav");
            output.deleteFile();
            const auto run = render ({ "--tail", "0", cut.getFullPathName(), output.getFullPathName() });

            if (kept == whole.getSize())
            {
                EXPECT_EQ (run.exitCode, 0) << run.output;
                EXPECT_EQ (read (output).audio.getNumSamples(), shape.frames);
            }
            else
            {
                EXPECT_EQ (run.exitCode, 1) << run.output;
                EXPECT_TRUE (run.output.contains (promise)) << run.output;
                EXPECT_FALSE (output.exists());
            }
        }
    }
}

/** Ogg Vorbis, which JUCE reads and writes but the tool does not document (it is lossy), is
    neither written (the demo or a render to .ogg) nor read: refused before anything is made. */
TEST_F (RenderToolFixture, OggIsNeitherWrittenNorRead)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 4800), 16);
    const auto ogg = fixtures.getFile().getChildFile ("in.ogg");
    {
        juce::OggVorbisAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (ogg), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (signals::noise (2, 4800), 0, 4800);
    }

    struct Case
    {
        juce::StringArray arguments;
        juce::String message;
        int exitCode; // 2: refused as a command line, before the input is opened
    };
    const Case cases[] {
        { { "--overwrite", file ("demo.ogg").getFullPathName() }, "cannot write \".ogg\" files; use .wav, .aiff or .flac", 2 },
        { { input.getFullPathName(), file ("out.ogg").getFullPathName() }, "cannot write \".ogg\" files; use .wav, .aiff or .flac", 2 },
        // A batch's file: that file fails before it is rendered, and never stops the others.
        { { ogg.getFullPathName(), input.getFullPathName(), fixtures.getFile().getFullPathName() + "/batch/" },
          "failed: " + ogg.getFullPathName() + ": cannot write \".ogg\" files",
          1 },
        { { ogg.getFullPathName(), file ("out.wav").getFullPathName() },
          "cannot read " + ogg.getFullPathName() + " as WAV, AIFF or FLAC",
          1 },
    };

    for (const auto& [arguments, message, exitCode] : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto run = render (arguments);
        EXPECT_EQ (run.exitCode, exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
            << "only the input";
    }
}

/** The permission bits of the hidden scratch file in the folder, or -1 while there is none. */
int scratchFileMode (const fs::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator (folder, ignored))
        if (entry.path().filename().string()[0] == '.')
            return (int) entry.status (ignored).permissions() & 0777;
    return -1;
}

/** Starts the tool with the environment variables given set (bytes) and its output discarded;
    returns its process id. */
pid_t startToolWith (const std::vector<std::pair<std::string, std::string>>& environment, const std::vector<std::string>& arguments)
{
    return startToolProcess (arguments,
                             [&environment]
                             {
                                 for (const auto& [name, value] : environment)
                                     setenv (name.c_str(), value.c_str(), 1);
                             });
}

int waitForExit (pid_t pid)
{
    int status = 0;
    for (int waited = 0; waited < 30000 && waitpid (pid, &status, WNOHANG) == 0; waited += 10)
        juce::Thread::sleep (10);
    return status;
}

/** Rendering over a private file (0600): while the render runs, its scratch file is readable
    by no one else either (it was 0644), and the result keeps 0600; a new output gets 0666 less
    the umask. */
TEST_F (RenderToolFixture, AScratchFileIsPrivateUntilItReplacesItsTarget)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 4800), 16);
    const auto secret = file ("secret.wav");
    input.copyFileTo (secret);
    chmod (secret.getFullPathName().toRawUTF8(), 0600);
    const fs::path folderPath = folder.getFile().getFullPathName().toStdString();

    const auto pid = startToolWith (
        {}, { "--block-size", "1", "--tail", "600", input.getFullPathName().toStdString(), secret.getFullPathName().toStdString() });
    auto mode = -1;
    for (int waited = 0; waited < 30000 && (mode = scratchFileMode (folderPath)) < 0; waited += 10)
        juce::Thread::sleep (10);
    kill (pid, SIGTERM);
    waitForExit (pid);
    EXPECT_EQ (mode, 0600) << "the scratch file's mode while it is written";

    ASSERT_EQ (render ({ "--tail", "0", input.getFullPathName(), secret.getFullPathName() }).exitCode, 0);
    EXPECT_EQ ((int) fs::status (secret.getFullPathName().toStdString()).permissions() & 0777, 0600);

    const auto previous = umask (027);
    const auto run = render ({ "--tail", "0", input.getFullPathName(), file ("new.wav").getFullPathName() });
    umask (previous);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ ((int) fs::status (file ("new.wav").getFullPathName().toStdString()).permissions() & 0777, 0640);
}

/** An LV2 render keeps what it needs on disk (the bundle's search folder, JUCE's copies of its
    LV2 resources) in one private folder in TMPDIR, which is removed when the render ends, is
    stopped by a signal or crashes; a TMPDIR that does not exist (not made), is a file, is not
    UTF-8 or not absolute is named as the fault, not the bundle. */
TEST_F (RenderToolFixture, AnLv2RenderLeavesNothingInTmpdirAndNamesABadOne)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 4800), 16);
    const auto temporary = file ("tmp");
    temporary.createDirectory();
    const auto tmp = temporary.getFullPathName().toStdString();
    const auto output = file ("out.wav").getFullPathName().toStdString();
    const std::vector<std::string> render { "--plugin", VENDRILL_BUILT_LV2, "--tail", "0", input.getFullPathName().toStdString(), output };

    EXPECT_EQ (waitForExit (startToolWith ({ { "TMPDIR", tmp } }, render)), 0);
    EXPECT_TRUE (fs::is_empty (tmp)) << "after a render";
    EXPECT_EQ (read (file ("out.wav")).audio.getNumSamples(), 4800);

    for (const auto signal : { SIGTERM, SIGHUP, SIGSEGV, SIGABRT })
    {
        SCOPED_TRACE ("signal " + std::to_string (signal));
        const auto pid = startToolWith ({ { "TMPDIR", tmp } }, { "--plugin", VENDRILL_BUILT_LV2, "--block-size", "1", "--tail", "600",
                                                                 input.getFullPathName().toStdString(), output });
        // Running once the render's folder holds the search folder and JUCE's resource folder.
        const auto hostedEntries = [&]
        {
            std::error_code ignored;
            size_t count = 0;
            for (const auto& made : fs::directory_iterator (tmp, ignored))
                count += (size_t) std::distance (fs::directory_iterator (made.path(), ignored), fs::directory_iterator());
            return count;
        };
        for (int waited = 0; waited < 30000 && hostedEntries() < 2; waited += 10)
            juce::Thread::sleep (10);
        EXPECT_EQ (hostedEntries(), 2u) << "the render's folder while it runs";
        juce::Thread::sleep (200);
        kill (pid, signal);
        const auto status = waitForExit (pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_TRUE (fs::is_empty (tmp));
    }

    const auto aFile = file ("a-file").getFullPathName().toStdString();
    juce::File (aFile).replaceWithText ("not a folder");
    const std::pair<std::string, const char*> badFolders[] {
        { tmp + "/missing", "TMPDIR names " },
        { aFile, "TMPDIR names " },
        { tmp + "/q\xff", "TMPDIR is not a UTF-8 name" },
        { "tmp", "TMPDIR names tmp, which is not an absolute name" },
    };

    for (const auto& [value, message] : badFolders)
    {
        SCOPED_TRACE (value);
        std::vector<std::string> command { "/usr/bin/env", "TMPDIR=" + value, VENDRILL_RENDER_TOOL };
        command.insert (command.end(), render.begin(), render.end());
        const auto run = runChildProcessWithBytes (command);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("vendrill-render: cannot make a temporary folder for the LV2 bundle: " + juce::String (message)))
            << run.output;
        EXPECT_FALSE (run.output.contains ("no plug-in found")) << run.output;
    }

    EXPECT_FALSE (fs::exists (tmp + "/missing")) << "a missing TMPDIR is not made";
    EXPECT_TRUE (fs::is_empty (tmp));
}

/** The tool installed under a folder whose name is not UTF-8 (PREFIX/bin beside PREFIX/lib/vst3)
    finds its own VST3 and renders, one file and a batch, showing the folder's name escaped. */
TEST_F (RenderToolFixture, TheToolInAFolderNamedInOtherBytesFindsItsPlugin)
{
    const fs::path prefix = folder.getFile().getFullPathName().toStdString() + "/q\xff";
    fs::create_directories (prefix / "bin");
    fs::create_directories (prefix / "lib/vst3");
    fs::copy_file (VENDRILL_RENDER_TOOL, prefix / "bin/vendrill-render");
    fs::create_directory_symlink (VENDRILL_BUILT_VST3, prefix / "lib/vst3/Vendrill.vst3");
    const auto tool = (prefix / "bin/vendrill-render").string();
    const auto input = writeInput ("in.wav", signals::noise (2, 4800), 16).getFullPathName();
    const auto shownPrefix = folder.getFile().getFullPathName() + "/q\\xff";

    const auto one =
        runChildProcessWithBytes ({ tool, "--tail", "0", input.toStdString(), file ("one.wav").getFullPathName().toStdString() });
    EXPECT_EQ (one.exitCode, 0) << one.output;
    EXPECT_TRUE (one.output.contains ("plug-in: " + shownPrefix + "/lib/vst3/Vendrill.vst3\n")) << one.output;

    const auto batch =
        runChildProcessWithBytes ({ tool, "--tail", "0", input.toStdString(), file ("out").getFullPathName().toStdString() + "/" });
    EXPECT_EQ (batch.exitCode, 0) << batch.output;
    EXPECT_TRUE (batch.output.contains ("1 rendered, 0 failed")) << batch.output;

    ASSERT_EQ (render ({ "--tail", "0", input, file ("reference.wav").getFullPathName() }).exitCode, 0);
    for (const auto* rendered : { "one.wav", "out/in.wav" })
        EXPECT_TRUE (file (rendered).existsAsFile() && sameAudio (file (rendered), file ("reference.wav"))) << rendered;
}

/** A batch on a terminal (script(1) gives it one) whose one render takes seconds: the progress
    line is drawn when what it says changes, not every 10 ms (which was hundreds of times). */
TEST_F (RenderToolFixture, BatchProgressIsDrawnOnlyWhenItChanges)
{
    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("take.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("a.wav"));
    writeInput ("take.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("b.wav"));

    const auto command = juce::String (VENDRILL_RENDER_TOOL) + " --jobs 1 --block-size 1 --tail 10 '" + stems.getFullPathName() + "' '" +
                         file ("out").getFullPathName() + "/'";
    const auto run = runChildProcess ({ "/usr/bin/script", "-qec", command, "/dev/null" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    int drawn = 0;
    for (int at = run.output.indexOf ("\rrendering: "); at >= 0; at = run.output.indexOf (at + 1, "\rrendering: "))
        ++drawn;

    // One line for each state: a running, a done, b running, both done.
    EXPECT_GE (drawn, 1) << run.output;
    EXPECT_LE (drawn, 4) << run.output.replace ("\r", "\\r\n");
}

/** Runs a shell command line in the scratch folder (names are quoted in it as the caller needs). */
ChildProcessRun inFolder (const RenderToolFixture& f, const juce::String& commandLine, int timeoutMs = 60000)
{
    return runChildProcess ({ "/bin/sh", "-c", "cd '" + f.folder.getFile().getFullPathName() + "' && " + commandLine }, timeoutMs);
}

/** Names beginning with '~' are files like any other: a folder named "~" in the working folder
    (where "~/x.wav" wrote over $HOME/x.wav), a relative input and output "~take1.wav", a file
    of that name found in a folder scan (looked for in the working folder), a snapshot in "~".
    $HOME is a folder of the test's own; its file stays as it was. */
TEST_F (RenderToolFixture, NamesBeginningWithATildeAreNeverTheHomeFolder)
{
    // Joined as text: the fixture's file() is JUCE's getChildFile(), which has the same fault.
    const auto named = [this] (const juce::String& name) { return juce::File (folder.getFile().getFullPathName() + "/" + name); };
    const auto home = fixtures.getFile().getChildFile ("home");
    home.createDirectory();
    home.getChildFile ("x.wav").replaceWithText ("the user's own file");
    named ("~").createDirectory();
    named ("in").createDirectory();
    writeInput ("take.wav", signals::noise (2, 4800), 16).moveFileTo (named ("~take1.wav"));
    named ("~take1.wav").copyFileTo (named ("in/~take1.wav"));
    const auto tool = "exec env HOME='" + home.getFullPathName() + "' " + VENDRILL_RENDER_TOOL + " --tail 0 ";

    const std::pair<juce::String, const char*> cases[] {
        { "'~take1.wav' '~/x.wav'", "~/x.wav" },
        { "'~take1.wav' '~out.wav'", "~out.wav" },
        { "--snapshot '~/window.png' '~take1.wav' y.wav", "~/window.png" },
        { "in out/", "out/~take1.wav" },
    };

    for (const auto& [arguments, written] : cases)
    {
        SCOPED_TRACE (arguments.toStdString());
        const auto run = inFolder (*this, tool + arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (named (written).existsAsFile()) << run.output;
        EXPECT_EQ (home.getChildFile ("x.wav").loadFileAsString(), "the user's own file");
        EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
            << "nothing was written in $HOME";
    }

    EXPECT_TRUE (named ("~/x.wav").existsAsFile() && named ("out/~take1.wav").existsAsFile() &&
                 sameAudio (named ("~/x.wav"), named ("out/~take1.wav")));
}

/** --state on what is not a regular file, or on one too large: refused at once without reading
    it (a device such as /dev/zero was read until the allocator gave up, 2 GB a second; a FIFO
    with no writer hung the open). The tool runs with 2 GB of address space and 20 seconds. */
TEST_F (RenderToolFixture, AStateThatIsNoRegularFileIsRefusedWithoutReadingIt)
{
    const auto fifo = fixtures.getFile().getChildFile ("state.fifo");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto large = fixtures.getFile().getChildFile ("large.vstpreset");
    large.replaceWithData (juce::MemoryBlock ((1 << 20) + 1, true).getData(), (1 << 20) + 1);
    writeInput ("in.wav", signals::noise (2, 4800), 16);

    const std::pair<juce::String, const char*> cases[] {
        { "/dev/zero", "/dev/zero is not a regular file; a state is a .vstpreset or saved state file" },
        { "/dev/null", "/dev/null is not a regular file" },
        { fifo.getFullPathName(), "state.fifo is not a regular file" },
        { fixtures.getFile().getFullPathName(), "is not a regular file" },
        { large.getFullPathName(), "large.vstpreset is too large to be a saved state" },
    };

    for (const auto& [state, message] : cases)
    {
        SCOPED_TRACE (state.toStdString());
        const auto run = inFolder (
            *this, "ulimit -v 2000000; exec " + juce::String (VENDRILL_RENDER_TOOL) + " --state '" + state + "' in.wav out.wav", 20000);
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

/** A snapshot that cannot be written leaves the audio output it came with as it was: a folder
    that does not exist (or is a file), and a snapshot name that is a folder or a link to one,
    are refused before anything is rendered (the audio output was replaced first, then the
    snapshot failed: "cannot replace …: Is a directory"), and a disk that fills up with the snapshot
    (a small file system in a mount namespace of the test's own, room for the audio but not
    the picture) commits neither. */
TEST_F (RenderToolFixture, ASnapshotThatCannotBeWrittenLeavesTheAudioOutputAsItWas)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 2000), 16);
    file ("a-file").replaceWithText ("not a folder");
    file ("folder.png").createDirectory();
    file ("folder.png").getChildFile ("kept").replaceWithText ("kept");
    fs::create_directory_symlink (file ("folder.png").getFullPathName().toStdString(),
                                  file ("link-to-folder.png").getFullPathName().toStdString());

    const std::pair<const char*, juce::String> refused[] {
        { "missing/window.png", "no folder " + file ("missing").getFullPathName() + " for the snapshot" },
        { "a-file/window.png", "no folder " + file ("a-file").getFullPathName() + " for the snapshot" },
        { "folder.png", "the snapshot is a folder: " + file ("folder.png").getFullPathName() },
        { "link-to-folder.png", "the snapshot is a folder: " + file ("link-to-folder.png").getFullPathName() },
    };

    for (const auto& [png, message] : refused)
    {
        SCOPED_TRACE (png);
        file ("out.wav").replaceWithText ("earlier");
        const auto run = render ({ "--overwrite", "--tail", "0", "--snapshot", file (png).getFullPathName(), input.getFullPathName(),
                                   file ("out.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_EQ (file ("out.wav").loadFileAsString(), "earlier");
        EXPECT_TRUE (file ("folder.png").getChildFile ("kept").existsAsFile());
    }

    if (runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/true" }).exitCode != 0)
        GTEST_SKIP() << "no mount namespace for this user";

    // 16 KiB: the earlier output's page and the new audio's two, not the picture's twelve.
    const auto small = file ("small");
    small.createDirectory();
    const auto script = "mount -t tmpfs -o size=16k tmpfs '" + small.getFullPathName() + "' || exit 99; cd '" + small.getFullPathName() +
                        "'; echo earlier > out.wav; " + VENDRILL_RENDER_TOOL + " --tail 0 --snapshot window.png '" +
                        input.getFullPathName() + "' out.wav; echo \"status $?\"; cat out.wav; echo \"files $(ls -A | wc -l)\"";
    const auto run = runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/sh", "-c", script });
    EXPECT_TRUE (run.output.contains ("writing the snapshot " + small.getFullPathName() + "/window.png failed: No space left on device"))
        << run.output;
    EXPECT_TRUE (run.output.contains ("status 1")) << run.output;
    EXPECT_TRUE (run.output.contains ("\nearlier\n")) << "the audio output was replaced:\n" << run.output;
    EXPECT_TRUE (run.output.contains ("files 1")) << "a scratch file is left:\n" << run.output;
}

/** Numbers whose text lies a hair outside their range or is no whole number, where rounding to
    a double made it look inside or whole: refused on the text, and the bounds themselves taken. */
TEST_F (RenderToolFixture, NumbersAreComparedWithTheirRangeOnTheirText)
{
    writeInput ("in.wav", signals::noise (2, 480), 16);
    const std::pair<juce::String, const char*> refused[] {
        { "--tail 600.0000000000000000000000001", "--tail takes a number from 0 to 600" },
        { "--dry-wet 100.00000000000000000000001", "--dry-wet takes a number from 0 to 100" },
        { "--frequency 19.999999999999999999999", "--frequency takes a number from 20 to 20000" },
        { "--block-size 1.00000000000000000001", "--block-size takes a whole number from 1 to 65536" },
        { "--block-size 0.99999999999999999999", "--block-size takes a whole number from 1 to 65536" },
        { "--jobs 256.000000000000000000001", "--jobs takes a whole number from 1 to 256" },
        { "--scale 0 --snapshot w.png", "--scale takes a number from 0.5 to 4" },
        { "--scale 0.49 --snapshot w.png", "--scale takes a number from 0.5 to 4" },
        { "--scale 0.4999999999 --snapshot w.png", "--scale takes a number from 0.5 to 4" },
        { "--scale 4.0000001 --snapshot w.png", "--scale takes a number from 0.5 to 4" },
    };

    for (const auto& [option, message] : refused)
    {
        SCOPED_TRACE (option.toStdString());
        const auto run = inFolder (*this, "exec " + juce::String (VENDRILL_RENDER_TOOL) + " " + option + " in.wav out.wav");
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
    }

    for (const auto* option : { "--tail 600.000000000000000000000000", "--frequency 020.0", "--block-size 65536.000", "--dry-wet 000100",
                                "--scale 0.5 --snapshot half.png", "--scale 4 --snapshot four.png", "--scale 0.50000 --snapshot a.png" })
    {
        SCOPED_TRACE (option);
        const auto run = inFolder (*this, "exec " + juce::String (VENDRILL_RENDER_TOOL) + " --tail 0 " + option + " in.wav out.wav");
        EXPECT_EQ (run.exitCode, 0) << run.output;
    }
}
} // namespace

/** The X server dying mid-render (a private Xvfb, killed while a 40 s tail renders a frame a
    block): Xlib ended the tool with status 1 and left its scratch file, which a batch removed
    only after a signal. Without --snapshot nothing connects to the server, so the render
    completes, alone and in a batch; with --snapshot the tool ends (status 1) saying why, with
    no scratch file left and the earlier output as it was. */
TEST_F (RenderToolFixture, AnXServerDyingMidRenderLeavesNoScratchFile)
{
    if (runChildProcess ({ "/bin/sh", "-c", "command -v Xvfb" }).exitCode != 0)
        GTEST_SKIP() << "no Xvfb";

    const auto input = writeInput ("in.wav", signals::noise (2, 480), 16);
    const auto stems = fixtures.getFile().getChildFile ("stems");
    stems.createDirectory();
    input.copyFileTo (stems.getChildFile ("in.wav"));

    struct Case
    {
        const char* name;
        juce::String arguments; // for the shell, after the tool's name
        bool completes;
    };
    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
    const Case cases[] {
        { "single", "--tail 40 --block-size 1 --overwrite " + quoted (input) + " out/in.wav", true },
        { "batch", "--tail 40 --block-size 1 --overwrite " + quoted (stems) + " out/", true },
        { "snapshot", "--tail 40 --block-size 1 --overwrite --snapshot out/window.png " + quoted (input) + " out/in.wav", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = file (juce::String (c.name));
        out.createDirectory();
        out.getChildFile ("in.wav").replaceWithText ("earlier");

        // A display number no server holds; the server is killed once the render is under way.
        const auto script = "n=150; while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n+1)); done; "
                            "Xvfb :$n -nolisten tcp >/dev/null 2>&1 & server=$!; i=0; "
                            "while [ ! -e /tmp/.X11-unix/X$n ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                            "[ -e /tmp/.X11-unix/X$n ] || { kill $server; exit 99; }; cd '" +
                            out.getParentDirectory().getFullPathName() + "' && mv " + c.name + " out; DISPLAY=:$n " + VENDRILL_RENDER_TOOL +
                            " " + c.arguments + " > said 2>&1 & tool=$!; sleep 0.7; kill -9 $server; " +
                            "wait $tool; echo \"status $?\"; cat said; mv out " + c.name + "; echo \"files $(ls -A " + c.name + ")\"";
        const auto run = runChildProcess ({ "/bin/sh", "-c", script }, 60000);
        ASSERT_FALSE (run.output.contains ("status 99")) << "Xvfb did not start:\n" << run.output;

        if (c.completes)
        {
            EXPECT_TRUE (run.output.contains ("status 0")) << run.output;
            EXPECT_TRUE (run.output.contains ("files in.wav\n")) << run.output;
            EXPECT_EQ (read (out.getChildFile ("in.wav")).audio.getNumSamples(), 480 + 40 * 48000);
        }
        else
        {
            EXPECT_TRUE (run.output.contains ("status 1")) << run.output;
            EXPECT_TRUE (run.output.contains ("vendrill-render: ended before the render was complete")) << run.output;
            EXPECT_TRUE (run.output.contains ("files in.wav\n")) << "a scratch file is left:\n" << run.output;
            EXPECT_EQ (out.getChildFile ("in.wav").loadFileAsString(), "earlier");
        }
    }
}
