/*
 * Runs the render tool as a separate process and judges it by its exit code, its printed text and
 * the files it leaves. The tests write an input into a scratch folder, pass options and paths to
 * the tool, then read the output back and compare it with expected samples, some of them computed
 * in this process by the same plug-in. Refusals are tested with hand-built headers and odd paths:
 * the message must name the reason and no output may appear or change. Inputs that would disturb
 * the count of files in the scratch folder go into a second folder. The full-disk test runs the
 * tool inside a shell script, since its small file system exists only there.
 */
#include "PluginHost.h"
#include "helpers/ChildProcessRun.h"
#include "helpers/SignalHelpers.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "render/RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST_F (RenderToolFixture, OutputIsInputPlusTail)
{
    // The input has writeInput's default rate of 48000 Hz, so the 0.25 s of tail below comes to
    // 12000 frames on top of the 24000 read.
    const auto input = writeInput ("in.wav", signals::noise (2, 24000), 32);
    const auto run = render ({ "--tail", "0.25", input.getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = read (file ("out.wav"));
    EXPECT_EQ (output.audio.getNumSamples(), 24000 + 12000);
    EXPECT_EQ (output.audio.getNumChannels(), 2);
    EXPECT_TRUE (signals::allFinite (output.audio));
}

/** The tool streams: it reads, renders and writes a block at a time. Its output equals, bit for
    bit, the same input and tail rendered whole in memory through the same hosted plug-in, in
    blocks of the same size with the same settings: with --tail, and with the automatic tail,
    which ends at a block boundary or at the tail the plug-in reports. */
TEST_F (RenderToolFixture, StreamedOutputEqualsTheWholeBufferRender)
{
    const auto signal = signals::noise (2, 30000, 17, 0.4f);
    const auto input = writeInput ("in.wav", signal, 32);
    // The same four settings as the options in the command below, under the plug-in's own
    // parameter names. The two lists have to change together, or the two renders compare different
    // sounds.
    const std::pair<const char*, const char*> settings[] {
        { "RoomSize", "30" }, { "Dry/Wet", "70" }, { "Damping", "20" }, { "Frequency", "250" }
    };

    // None of these sizes divides the 30000 input frames, so one block holds the end of the input
    // and the start of the tail. At 512, the input fills 58 blocks and 304 frames of the next.
    for (auto blockSize : { 37, 512, 4096 })
        for (const auto* tail : { "0.5", "" })
        {
            const auto automatic = *tail == 0;
            SCOPED_TRACE (juce::String (blockSize) + (automatic ? " automatic tail" : " --tail 0.5"));
            const auto output = file ("out" + juce::String (blockSize) + (automatic ? "auto" : "") + ".wav");
            juce::StringArray arguments { "--room-size", "30",          "--dry-wet", "70",           "--damping",
                                          "20",          "--frequency", "250",       "--block-size", juce::String (blockSize) };
            if (! automatic)
                arguments.addArray ({ "--tail", tail });
            arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
            const auto run = render (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.output;

            juce::String error;
            // Loaded anew on each pass, so nothing left in the plug-in by one render reaches the
            // next, and prepared with the block size that the tool was given.
            auto hosted = PluginHost::load (PluginHost::builtVst3Bundle(), 2, 48000.0, blockSize, error);
            ASSERT_NE (hosted.instance, nullptr) << error;
            for (const auto& [name, text] : settings)
            {
                auto* parameter = PluginHost::findParameter (*hosted.instance, name);
                // The text goes through the plug-in's own conversion to the normalised value, so
                // the test needs no copy of the parameter ranges.
                parameter->setValueNotifyingHost (parameter->getValueForText (text));
            }

            // Read after the settings are applied, so that a tail length that depends on them is
            // the right one. For the automatic tail this is the longest the output may be; for
            // --tail 0.5 it is exactly 0.5 * 48000 = 24000.
            const auto tailFrames = automatic ? (int) std::round (hosted.instance->getTailLengthSeconds() * 48000.0) : 24000;
            ASSERT_GT (tailFrames, 0);
            juce::AudioBuffer<float> whole (2, 30000 + tailFrames);
            // A new AudioBuffer's samples are not initialised. The tail part has to be silence,
            // because it is fed to the plug-in as input after the signal ends.
            whole.clear();
            for (int channel = 0; channel < 2; ++channel)
                whole.copyFrom (channel, 0, signal, channel, 0, 30000);

            juce::MidiBuffer midi;
            for (int start = 0; start < whole.getNumSamples(); start += blockSize)
            {
                // This buffer refers to the memory of `whole` and copies nothing, so processBlock
                // leaves its result in place there. The last block may be short: with a tail of
                // 24000 and blocks of 37, 54000 frames make 1459 full blocks and one of 17.
                juce::AudioBuffer<float> block (whole.getArrayOfWritePointers(), 2, start,
                                                juce::jmin (blockSize, whole.getNumSamples() - start));
                hosted.instance->processBlock (block, midi);
            }

            const auto streamed = read (output);
            const auto length = streamed.audio.getNumSamples();
            if (automatic)
            {
                // The automatic tail may stop before the reported length, but then only after a
                // complete block; a stop at any other frame would mean that the tool had cut a
                // block.
                ASSERT_LE (length, whole.getNumSamples());
                EXPECT_TRUE (length == whole.getNumSamples() || length % blockSize == 0) << length;
            }
            else
                ASSERT_EQ (length, whole.getNumSamples());

            // Only the streamed length is compared: an automatic tail that stopped early leaves
            // the rest of `whole` without a counterpart. memcmp demands equal bits, which is
            // stricter than comparing floats.
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (
                    std::memcmp (streamed.audio.getReadPointer (channel), whole.getReadPointer (channel), sizeof (float) * (size_t) length),
                    0);
        }
}

TEST_F (RenderToolFixture, DryWetZeroGivesFloatInputBackBitForBit)
{
    const auto signal = signals::noise (2, 9000);
    const auto input = writeInput ("in.wav", signal, 32);
    // With --tail 0 the output has to be as long as the input. 9000 frames in blocks of 333 make
    // 27 full blocks and one of 9, so the short last block is checked too.
    const auto run =
        render ({ "--dry-wet", "0", "--tail", "0", "--block-size", "333", input.getFullPathName(), file ("out.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = read (file ("out.wav"));
    ASSERT_EQ (output.audio.getNumSamples(), signal.getNumSamples());
    // Exact equality is possible because a 32-bit WAV holds the floats themselves, with no
    // rounding to integers on the way in or out. ASSERT stops at the first difference instead of
    // printing thousands.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (output.audio.getSample (channel, i), signal.getSample (channel, i)) << channel << ":" << i;
}

TEST_F (RenderToolFixture, IntegerInputsKeepTheirFormat)
{
    for (auto bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto input = writeInput ("in" + juce::String (bits) + ".wav", signals::noise (2, 4000, 7, 0.3f), bits, 44100.0);
        const auto target = file ("out" + juce::String (bits) + ".wav");
        // No --bits is given, so the output's depth has to follow the input's. The rate of 44100
        // differs from writeInput's default, which shows that it is carried over as well.
        ASSERT_EQ (render ({ input.getFullPathName(), target.getFullPathName() }).exitCode, 0);

        const auto output = read (target);
        EXPECT_EQ (output.bits, bits);
        EXPECT_FALSE (output.isFloat);
        EXPECT_EQ (output.rate, 44100.0);
    }
}

/** WAV, AIFF and FLAC outputs each hold the render: the same length, rate and depth, and at
    dry/wet 0 the input's samples. */
TEST_F (RenderToolFixture, EveryOutputFormatHoldsTheRender)
{
    const auto audio = signals::noise (2, 4000, 5, 0.3f);
    const auto input = writeInput ("in.wav", audio, 16, 44100.0);
    juce::AudioFormatManager formats;
    // The fixture's read() knows only WAV, so the outputs are opened through a manager that picks
    // the reader for the format.
    formats.registerBasicFormats();

    for (auto* extension : { ".wav", ".aiff", ".flac" })
    {
        SCOPED_TRACE (extension);
        const auto target = file (juce::String ("out") + extension);
        const auto run = render ({ "--dry-wet", "0", "--tail", "0", input.getFullPathName(), target.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 4000);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->bitsPerSample, 16u);

        juce::AudioBuffer<float> written (2, 4000);
        reader->read (&written, 0, 4000, 0, true, true);
        // Every 97th frame of the second channel is compared, 42 frames in all. The tolerance of
        // 1/16384 is two steps of a 16-bit sample, room for rounding when the input is written and
        // again when the output is.
        for (int i = 0; i < 4000; i += 97)
            EXPECT_NEAR (written.getSample (1, i), audio.getSample (1, i), 1.0f / 16384.0f) << i;
    }
}

TEST_F (RenderToolFixture, MonoInputStaysMonoAndFollowsTheMonoMix)
{
    const auto signal = signals::noise (1, 8192);
    const auto input = writeInput ("mono.wav", signal, 32);
    ASSERT_EQ (render ({ "--dry-wet", "50", input.getFullPathName(), file ("out.wav").getFullPathName() }).exitCode, 0);
    const auto output = read (file ("out.wav"));
    ASSERT_EQ (output.audio.getNumChannels(), 1);

    // The expected samples come from the processor class itself, run here without a plug-in format
    // or a host around it. Its settings are left as they start, so the --dry-wet 50 given to the
    // tool has to agree with them.
    PluginAudioProcessor reference;
    // The layout has to be set before prepareToPlay, which prepares the processor for the buses it
    // has at that moment.
    reference.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    reference.prepareToPlay (48000.0, 512);
    // A copy of the samples, since processBlock below overwrites its buffer and `signal` is still
    // needed as it was.
    auto expected = signal;
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 1, start, juce::jmin (512, expected.getNumSamples() - start));
        reference.processBlock (block, midi);
    }

    // Just the input's 8192 frames are compared; the output may go on with an automatic tail, for
    // which `expected` has no samples.
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_NEAR (output.audio.getSample (0, i), expected.getSample (0, i), 1e-5f) << i;
}

TEST_F (RenderToolFixture, DemoRendersFloatAudioAndASnapshotOfTheChosenTheme)
{
    // With a single path, the tool takes it as the output and renders its built-in demo instead of
    // an input file.
    const auto run =
        render ({ "--theme", "Tremolo", "--snapshot", file ("window.png").getFullPathName(), file ("demo.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (file ("demo.wav").getFullPathName()));

    const auto demo = read (file ("demo.wav"));
    EXPECT_TRUE (demo.isFloat);
    EXPECT_EQ (demo.bits, 32);
    // A peak above 0.05 tells real audio from a file that has the right format but holds silence.
    EXPECT_GT (demo.audio.getMagnitude (0, demo.audio.getNumSamples()), 0.05f);

    const auto image = juce::ImageFileFormat::loadFrom (file ("window.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 580);
    EXPECT_EQ (image.getHeight(), 520);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xffff1493));

    // Tremolo draws a white curve: some of it stands well above the baseline at y 290.
    int curvePixels = 0;
    // The search ends at y 239, 50 pixels above the baseline, so the resting line itself is not
    // counted. Brightness alone would not do: the background 0xffff1493 has a full red component,
    // so its brightness is 1. Its saturation is about 0.92, which the second condition excludes.
    for (int y = 20; y < 240; ++y)
        for (int x = 40; x < 540; ++x)
            curvePixels += image.getPixelAt (x, y).getBrightness() > 0.97f && image.getPixelAt (x, y).getSaturation() < 0.05f;
    EXPECT_GT (curvePixels, 200);
}

/** --scale draws the snapshot at that screen scale: the whole window at its resolution. */
TEST_F (RenderToolFixture, SnapshotTakesAScreenScale)
{
    // The sizes are the unscaled 580 by 520 window times the scale: 580 * 1.5 = 870 and 520 * 1.5
    // = 780, and twice as much in the second row.
    const std::tuple<const char*, int, int> scales[] { { "1.5", 870, 780 }, { "2", 1160, 1040 } };

    for (const auto& [scale, width, height] : scales)
    {
        SCOPED_TRACE (scale);
        const auto png = file (juce::String ("window-") + scale + ".png");
        // The second pass finds the demo.wav of the first, and an existing output given as the
        // single path is refused without --overwrite. The snapshots need no such help, as their
        // names contain the scale.
        const auto run = render ({ "--theme", "Tremolo", "--scale", scale, "--snapshot", png.getFullPathName(),
                                   file ("demo.wav").getFullPathName(), "--overwrite" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), width);
        EXPECT_EQ (image.getHeight(), height);
        EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xffff1493));
        // The corner opposite the one above has to show the background too. A window drawn at its
        // old size into a larger image would fail here while its dimensions were right.
        EXPECT_EQ (image.getPixelAt (width - 5, height - 5), juce::Colour (0xffff1493));
    }
}

TEST_F (RenderToolFixture, Lv2BundleRendersLikeTheVst3)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 12000), 32);
    // The frequency's skewed range is where the formats' parameter mappings differ.
    const juce::StringArray settings { "--room-size", "70", "--frequency", "1000", "--theme", "Rhapsody" };
    auto vst3Arguments = settings, lv2Arguments = settings;
    vst3Arguments.addArray ({ input.getFullPathName(), file ("vst3.wav").getFullPathName() });
    lv2Arguments.addArray ({ "--plugin", VENDRILL_BUILT_LV2, input.getFullPathName(), file ("lv2.wav").getFullPathName() });
    ASSERT_EQ (render (vst3Arguments).exitCode, 0);
    const auto run = render (lv2Arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto vst3 = read (file ("vst3.wav")), lv2 = read (file ("lv2.wav"));
    // Neither run gives --tail, so equal lengths also mean that both formats end their automatic
    // tail at the same frame.
    ASSERT_EQ (vst3.audio.getNumSamples(), lv2.audio.getNumSamples());
    // The samples are compared with a tolerance of 1e-4 rather than bit for bit, because a
    // frequency that went through two different mappings need not arrive as the same float.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < vst3.audio.getNumSamples(); ++i)
            ASSERT_NEAR (vst3.audio.getSample (channel, i), lv2.audio.getSample (channel, i), 1e-4f) << channel << ":" << i;
}

TEST_F (RenderToolFixture, ListsTheFactoryPresets)
{
    const auto run = render ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray expected;
    for (const auto& preset : FactoryPresets::all())
        expected.add (preset.name);

    // Names and their order must both match. The line break at the end is trimmed first, because
    // fromLines would turn it into one more, empty entry. The captured output includes the error
    // stream, so an extra message there fails the test as well.
    EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()), expected);
}

TEST_F (RenderToolFixture, PresetsAndStatesRenderLikeTheirValuesGivenAsOptions)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 12000), 32).getFullPathName();
    const auto& darkWash = *FactoryPresets::find ("Dark Wash");
    const auto value = [] (float v) { return juce::String (v); };
    const juce::StringArray darkWashValues { "--room-size", value (darkWash.roomSize), "--damping",   value (darkWash.damping),
                                             "--dry-wet",   value (darkWash.dryWet),   "--frequency", value (darkWash.frequency) };

    // The preset file comes from the built plug-in's preset folder, so this also checks that what
    // the build wrote agrees with the values in FactoryPresets.
    const auto vstpreset = juce::File (VENDRILL_BUILT_VST3_PRESETS).getChildFile ("Dark Wash.vstpreset").getFullPathName();
    const auto rawState = fixture ("dark-wash.state", FactoryPresets::stateOf (darkWash)).getFullPathName();

    struct Case
    {
        const char* name;
        juce::StringArray arguments, sameAs;
    };

    auto withDryWetZero = darkWashValues;
    // Index 5 is the value after --dry-wet: the list alternates names and values, so room size is
    // at 1, damping at 3 and dry/wet at 5. Reordering darkWashValues would make this replace
    // something else.
    withDryWetZero.set (5, "0");
    // The first case spells the preset's name in lower case, so the lookup must ignore case. In
    // the second, --dry-wet comes before --preset and must still win: single options override a
    // preset or state wherever they stand in the command.
    const Case cases[] {
        { "Preset", { "--preset", "dark wash" }, darkWashValues },
        { "PresetWithAnOverride", { "--dry-wet", "0", "--preset", "Dark Wash" }, withDryWetZero },
        { "Vst3PresetFile", { "--state", vstpreset }, darkWashValues },
        { "RawState", { "--state", rawState, "--dry-wet", "0" }, withDryWetZero },
    };

    // One render with no settings at all, as the counterpart for the check that a preset has an
    // effect. Without it, a tool that ignored all its settings would pass the comparisons.
    ASSERT_EQ (render ({ input, file ("defaults.wav").getFullPathName() }).exitCode, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fromPreset = c.arguments, fromValues = c.sameAs;
        // Both output names are used again for each case without --overwrite. With an input and an
        // output given, the tool replaces an existing output without being asked.
        fromPreset.addArray ({ input, file ("preset.wav").getFullPathName() });
        fromValues.addArray ({ input, file ("values.wav").getFullPathName() });

        const auto run = render (fromPreset);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_EQ (render (fromValues).exitCode, 0);
        EXPECT_TRUE (sameAudio (file ("preset.wav"), file ("values.wav")));
        EXPECT_FALSE (sameAudio (file ("preset.wav"), file ("defaults.wav"))) << "the preset changed the sound";
    }
}

// One command that has to fail. The arguments are a function because many cases write their input
// file while building them; it is called just before the tool runs, with the test's fixture for
// the paths. The message is a part of the expected output, not the whole of it.
struct BadRun
{
    const char* name;
    std::function<juce::StringArray (RenderToolFixture&)> arguments;
    const char* message;
};

// Each case runs one bad command against a folder in a known state: an earlier out.wav, three
// other files and two folders. After the run the output's bytes and both counts must be as before,
// so a case that needs a further file makes it with fixture() or directly in the fixtures folder.
TEST_F (RenderToolFixture, BadInputFailsWithOneMessageAndKeepsTheEarlierOutput)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 2000), 32);
    const auto output = file ("out.wav");
    file ("not-audio.wav").replaceWithText ("this is not audio");
    // A folder with a bundle's name and nothing in it, which gets past the check that a bundle
    // exists and fails when the plug-in is looked for inside.
    file ("empty.vst3").createDirectory();
    // A folder with an audio file's name, so the tool has to look at what the path is and cannot
    // go by the extension.
    file ("folder.wav").createDirectory();

    // A header that promises 2 s, followed by a few bytes of them.
    juce::MemoryBlock whole;
    writeInput ("whole.wav", signals::noise (2, 96000), 16).loadFileAsData (whole);
    const auto* bytes = static_cast<const char*> (whole.getData());
    const char dataTag[] = "data";
    // The tag is searched for because a writer may put other chunks before the data, so its offset
    // is not fixed. The + 4 leaves out the terminating zero of the array. When nothing is found
    // the result is the block's size, which the next line rejects.
    const auto dataChunk = (size_t) (std::search (bytes, bytes + whole.getSize(), dataTag, dataTag + 4) - bytes);
    ASSERT_LT (dataChunk, whole.getSize());
    // Keeps the tag and size field (8 bytes) and 100 bytes of samples. At 4 bytes per 16-bit
    // stereo frame that is 25 frames of the 96000 that the header promises.
    file ("truncated.wav").replaceWithData (whole.getData(), dataChunk + 8 + 100);
    // Removed because the counts at the end of each case allow four files: in.wav, out.wav,
    // not-audio.wav and truncated.wav.
    file ("whole.wav").deleteFile();

    const BadRun cases[] {
        { "MissingInput",
          [] (auto& f) {
              return juce::StringArray { f.file ("nope.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "no input file" },
        { "UnreadableInput",
          [] (auto& f) {
              return juce::StringArray { f.file ("not-audio.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "cannot read" },
        { "UnknownOption",
          [] (auto& f) {
              // out.wav exists and --overwrite is not given, so this command would be refused for
              // that too. The option's message has to appear nevertheless, which also holds for
              // the other cases built this way.
              return juce::StringArray { "--wetness", "3", f.file ("out.wav").getFullPathName() };
          },
          "unknown option --wetness" },
        { "OutOfRange",
          [] (auto& f) {
              return juce::StringArray { "--dry-wet", "150", f.file ("out.wav").getFullPathName() };
          },
          "--dry-wet takes a number from 0 to 100" },
        { "NotANumber",
          [] (auto& f) {
              // A conversion that stops at the first odd character would read this as 12 and
              // accept it.
              return juce::StringArray { "--damping", "12abc", f.file ("out.wav").getFullPathName() };
          },
          "--damping takes a number" },
        { "HexNumber",
          [] (auto& f) {
              // As a hexadecimal number this would be 26, well inside the range, so the refusal
              // has to come from the way it is written. The same goes for 1e1 below, which would
              // be 10.
              return juce::StringArray { "--room-size", "0x1A", f.file ("out.wav").getFullPathName() };
          },
          "--room-size takes a number from 0 to 100, not \"0x1A\"" },
        { "NumberWithExponent",
          [] (auto& f) {
              return juce::StringArray { "--jobs", "1e1", f.file ("out.wav").getFullPathName() };
          },
          "--jobs takes a whole number from 1 to 256, not \"1e1\"" },
        { "NumberWithSpace",
          [] (auto& f) {
              return juce::StringArray { "--tail", " 1", f.file ("out.wav").getFullPathName() };
          },
          "--tail takes a number" },
        { "TooManyDigits",
          [] (auto& f) {
              // The text is "0.", 40 zeros and a 1: 2 + 40 + 1 = 43 characters, the count given in
              // the message. It is refused for its length, although it is written like any plain
              // decimal number.
              return juce::StringArray { "--tail", "0." + juce::String::repeatedString ("0", 40) + "1",
                                         f.file ("out.wav").getFullPathName() };
          },
          "--tail takes at most 32 characters, not 43: too many digits" },
        { "GainAboveItsRange",
          [] (auto& f) {
              return juce::StringArray { "--gain", "24.5", f.file ("out.wav").getFullPathName() };
          },
          "--gain takes a number from -60 to 24, not \"24.5\"" },
        { "GainBelowItsRange",
          [] (auto& f) {
              return juce::StringArray { "--gain", "-60.01", f.file ("out.wav").getFullPathName() };
          },
          "--gain takes a number from -60 to 24" },
        { "GainWithUnits",
          [] (auto& f) {
              return juce::StringArray { "--gain", "3dB", f.file ("out.wav").getFullPathName() };
          },
          "--gain takes a number" },
        { "NegativeZero",
          [] (auto& f) {
              // Minus zero compares equal to zero, so a range check on the number could not tell
              // them apart; the sign itself has to be refused.
              return juce::StringArray { "--damping", "-0", f.file ("out.wav").getFullPathName() };
          },
          "--damping takes a number" },
        { "TwoPoints",
          [] (auto& f) {
              return juce::StringArray { "--dry-wet", "1.2.3", f.file ("out.wav").getFullPathName() };
          },
          "--dry-wet takes a number" },
        { "OutputIsAFifo",
          [] (auto& f)
          {
              // Opening a FIFO for writing normally waits until someone reads from it. The tool
              // has to recognise the file's type first, or this case would hang instead of
              // failing.
              const auto fifo = f.fixtures.getFile().getChildFile ("fifo.wav");
              mkfifo (fifo.getFullPathName().toRawUTF8(), 0644);
              return juce::StringArray { f.file ("in.wav").getFullPathName(), fifo.getFullPathName() };
          },
          "is not a regular file" },
        { "SnapshotALinkToNothing",
          [] (auto& f)
          {
              const auto link = f.fixtures.getFile().getChildFile ("gone.png");
              link.deleteFile();
              // The link's target does not exist, so a check that follows links would report the
              // path as free. The link itself counts as an existing file.
              symlink ("nothing-here.png", link.getFullPathName().toRawUTF8());
              return juce::StringArray { "--snapshot", link.getFullPathName(), f.file ("in.wav").getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "already exists; to replace the snapshot add --overwrite" },
        { "FractionalBlockSize",
          [] (auto& f) {
              return juce::StringArray { "--block-size", "6.5", f.file ("out.wav").getFullPathName() };
          },
          "--block-size takes a whole number" },
        { "UnknownTheme",
          [] (auto& f) {
              return juce::StringArray { "--theme", "Largo", f.file ("out.wav").getFullPathName() };
          },
          "unknown theme" },
        { "ScaleOutOfRange",
          [] (auto& f) {
              return juce::StringArray { "--scale", "5", "--snapshot", f.file ("w.png").getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "--scale takes a number from 0.5 to 4" },
        { "ScaleWithoutSnapshot",
          [] (auto& f) {
              return juce::StringArray { "--scale", "2", f.file ("out.wav").getFullPathName() };
          },
          "--scale is the snapshot's" },
        { "OutputIsInput",
          [] (auto& f) {
              // The same path is input and output. The reason given has to be the input that would
              // be lost, not merely that the file exists.
              return juce::StringArray { f.file ("out.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "would overwrite the input" },
        { "PluginMissing",
          [] (auto& f) {
              // --overwrite lets the run get past the existing output and reach the loading of the
              // plug-in. The output must still be untouched afterwards, so permission to replace
              // it may not be used until there is a render to put there.
              return juce::StringArray { "--overwrite", "--plugin", "/nonexistent/Vendrill.vst3", f.file ("out.wav").getFullPathName() };
          },
          "no plug-in bundle" },
        { "PluginUnloadable",
          [] (auto& f) {
              return juce::StringArray { "--overwrite", "--plugin", f.file ("empty.vst3").getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "no plug-in found" },
        { "OneArgumentThatExists", [] (auto& f) { return juce::StringArray { f.file ("out.wav").getFullPathName() }; }, "already exists" },
        { "TruncatedInput",
          [] (auto& f) {
              return juce::StringArray { f.file ("truncated.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "is truncated: its header promises 96000 samples (2.00 s)" },
        { "AiffCommentsBeyondTheirChunk",
          [] (auto& f)
          {
              // The count is 65534 comments, while the 16-byte chunk has 14 bytes left after the
              // count.
              return juce::StringArray { f.fixture ("comments.aiff", aiffListClaiming ("COMT", 0xfffe)).getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "is damaged: its comment chunk claims more comments than it holds" },
        { "AiffMarkersBeyondTheirChunk",
          [] (auto& f)
          {
              return juce::StringArray { f.fixture ("markers.aiff", aiffListClaiming ("MARK", 0xffff)).getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "is damaged: its marker chunk claims more markers than it holds" },
        { "AiffInstrumentChunkClaimingMoreThanTheFile",
          [] (auto& f)
          {
              // An INST chunk that claims 4 GB and holds 20 bytes.
              juce::MemoryOutputStream chunks;
              chunks.write ("INST", 4);
              // The cast to int keeps the bits. Read as an unsigned size, 0xfffffff0 is the
              // 4294967280 in the expected message.
              chunks.writeIntBigEndian ((int) 0xfffffff0);
              chunks.writeRepeatedByte (0, 20);
              return juce::StringArray { f.fixture ("instrument.aiff", aiffFile (chunks.getMemoryBlock())).getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "is damaged: its INST chunk claims 4294967280 bytes, more than the file holds" },
        { "AiffWithOneBitSamples",
          [] (auto& f)
          {
              // Four stereo 1-bit frames: JUCE's reader divides by the frame's width in whole
              // bytes, which is 0.
              return juce::StringArray { f.fixture ("one-bit.aiff", aiffFile (aiffCommAndSound (2, 4, 1, 8))).getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "has 1-bit samples; supported: 8, 16, 24 and 32 bits" },
        { "WavChunkClaimingMoreThanTheFile",
          [] (auto& f)
          {
              // A playable WAV (16-bit stereo, 4 frames) followed by a bext chunk that claims 3 GB
              // and holds 4 bytes: JUCE's reader would allocate the 3 GB before reading it.
              juce::MemoryOutputStream wav;
              // The header's 16 data bytes are the 4 frames of 4 bytes each. Its RIFF size covers
              // 52 bytes and does not count the chunk added below, which the tool must find all
              // the same.
              wav << claimingWavHeader (16, 2, 48000, 16);
              wav.writeRepeatedByte (0, 16);
              wav.write ("bext", 4);
              // Read as an unsigned size this is the 3014898611 of the expected message.
              wav.writeInt ((int) 0xb3b3b3b3);
              wav.writeRepeatedByte (0xb3, 4);
              return juce::StringArray { f.fixture ("bext.wav", wav.getMemoryBlock()).getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "is damaged: its bext chunk claims 3014898611 bytes, more than the file holds" },
        { "InputIsAFolder",
          [] (auto& f) {
              // A folder is accepted as an input in the batch tests, where the output ends with a
              // slash. Here the output is a single file, so it has to be refused.
              return juce::StringArray { f.file ("folder.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "the input is a folder" },
        { "OutputIsAFolder",
          [] (auto& f) {
              // --overwrite allows a file to be replaced, and a folder in the output's place is
              // refused even so.
              return juce::StringArray { "--overwrite", f.file ("folder.wav").getFullPathName() };
          },
          "the output is a folder" },
        { "UnknownPreset",
          [] (auto& f) {
              return juce::StringArray { "--preset", "Largo Hall", f.file ("out.wav").getFullPathName() };
          },
          "unknown preset \"Largo Hall\"" },
        { "StateThatIsText",
          [] (auto& f)
          {
              return juce::StringArray { "--state", f.fixture ("notes.txt", juce::MemoryBlock ("hello", 5)).getFullPathName(),
                                         f.file ("in.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "is not a Vendrill preset or saved state" },
        { "StateOfAnotherPlugIn",
          [] (auto& f)
          {
              juce::MemoryBlock preset;
              juce::File (VENDRILL_BUILT_VST3_PRESETS).getChildFile ("Small Room.vstpreset").loadFileAsData (preset);
              // Byte 8 is where a VST 3 preset's class id starts, after a 4-byte tag and a 4-byte
              // version. Changing one bit there makes the file name a different plug-in while the
              // rest stays a well-formed preset.
              static_cast<char*> (preset.getData())[8] ^= 1;
              return juce::StringArray { "--state", f.fixture ("other.vstpreset", preset).getFullPathName(),
                                         f.file ("in.wav").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "is not a Vendrill preset or saved state" },
        { "StateMissing",
          [] (auto& f) {
              return juce::StringArray { "--state", f.file ("none.vstpreset").getFullPathName(), f.file ("out.wav").getFullPathName() };
          },
          "no state file" },
        { "PresetAndState",
          [] (auto& f)
          {
              // The state path names a file that exists, so a missing file cannot be the reason;
              // the two options exclude each other.
              return juce::StringArray { "--preset", "Small Room", "--state", f.file ("in.wav").getFullPathName(),
                                         f.file ("out.wav").getFullPathName() };
          },
          "give one --preset or --state" },
        { "OutputFolderMissing",
          [] (auto& f) {
              return juce::StringArray { f.file ("in.wav").getFullPathName(), f.file ("missing/out.wav").getFullPathName() };
          },
          "no folder" },
    };

    for (const auto& bad : cases)
    {
        SCOPED_TRACE (bad.name);
        // Copied again for each case, so a run that did damage the output fails its own case and
        // not the ones after it.
        input.copyFileTo (output);
        // Declared inside the loop because loadFileAsData appends to what a block already holds.
        juce::MemoryBlock before, after;
        output.loadFileAsData (before);

        // The arguments are built here, after out.wav is in place, and any file that the case
        // needs is written at this moment.
        const auto run = render (bad.arguments (*this));

        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (bad.message)) << run.output;
        output.loadFileAsData (after);
        EXPECT_TRUE (after == before) << "the earlier output is untouched";
        // The four are the files left by the setup above and the output. A partial file under any
        // name raises the count, and so does a snapshot written before the failure.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 4) << "no partial file is left behind";
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findDirectories), 2);
    }
}

TEST_F (RenderToolFixture, OneArgumentReplacesAnExistingFileOnlyWhenAsked)
{
    const auto output = file ("demo.wav");
    output.replaceWithText ("the user's own file");
    ASSERT_NE (render ({ output.getFullPathName() }).exitCode, 0);
    // The text is compared and not just the file's presence, because a refusal that came after the
    // file was opened for writing could have emptied it.
    EXPECT_EQ (output.loadFileAsString(), "the user's own file");

    const auto run = render ({ "--overwrite", output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_GT (read (output).audio.getNumSamples(), 0);
}
} // namespace

namespace
{
TEST (ChildProcessRun, TellsADeathBySignalFromAnExit)
{
    // The shell sends the signal to itself after writing a line, so the test also shows that
    // output from before the death is kept. The code follows the shell's convention, 128 plus the
    // signal's number: 139 for SIGSEGV, which is 11. The fixture's render() relies on this when it
    // subtracts 128.
    const auto crashed = runChildProcess ({ "/bin/sh", "-c", "echo written; kill -SEGV $$" });
    EXPECT_TRUE (crashed.killedBySignal);
    EXPECT_EQ (crashed.exitCode, 128 + SIGSEGV);
    EXPECT_TRUE (crashed.output.contains ("written"));

    // The text goes to the error stream, which has to be captured as well: the tests of refusals
    // look for the tool's messages in this output.
    const auto exited = runChildProcess ({ "/bin/sh", "-c", "echo fine >&2; exit 3" });
    EXPECT_FALSE (exited.killedBySignal);
    EXPECT_EQ (exited.exitCode, 3);
    EXPECT_TRUE (exited.output.contains ("fine"));
}

/** A small file system (in a mount namespace of the test's own, so that a test dying midway
    leaves no mount behind) that fills up: grossly (the demo's float audio into 256 KiB) and in
    the output's last page, for each format, where a file stream that ignores a short write would
    pass. The render fails, the earlier output stays and no scratch file is left. A read-only
    folder fails with its reason. Needs root (as the CI runs) for the namespace. */
TEST_F (RenderToolFixture, FullDiskFailsAndKeepsTheEarlierOutput)
{
    // A trial run of the same command that is used below. Where it is not permitted the test is
    // skipped rather than failed, as the result would say nothing about the tool.
    if (runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/true" }).exitCode != 0)
        GTEST_SKIP() << "no mount namespace for this user";

    constexpr juce::int64 page = 4096;

    for (const auto* name : { "gross.wav", "out.wav", "out.aiff", "out.flac" })
    {
        const auto gross = juce::String (name) == "gross.wav";
        // The three outputs that are filled to their last page use 24 bits, a depth that WAV, AIFF
        // and FLAC can all store.
        const juce::StringArray options { "--overwrite", "--bits", gross ? "32" : "24" };
        juce::int64 pages = 64; // 256 KiB

        if (! gross)
        {
            // The output's own size, rendered where there is room: the disk then holds the
            // earlier output's page and all of the new one's but its last page.
            const auto roomy = file (name);
            auto arguments = options;
            arguments.add (roomy.getFullPathName());
            ASSERT_EQ (render (arguments).exitCode, 0);
            // Rounds up to whole pages, the unit in which tmpfs hands out space. An output of
            // 10000 bytes gives (10000 + 4095) / 4096 = 3 pages; the earlier file takes one of
            // them, so the new one runs out of room at its third.
            pages = (roomy.getSize() + page - 1) / page;
            // Removed once its size is known; the render under test writes to a file of the same
            // name inside the small file system.
            roomy.deleteFile();
        }

        const auto small = file ("small");
        small.createDirectory();
        const auto output = small.getChildFile (name);
        // All steps share one shell because the mount is visible only in its namespace and goes
        // away with it. If mounting fails, exit 99 stops the script before the tool could run on
        // the ordinary disk, and the missing status line then fails the test. At 4 KiB a page, 3
        // pages give size=12k.
        const auto script = "mount -t tmpfs -o size=" + juce::String (pages * page / 1024) + "k tmpfs '" + small.getFullPathName() +
                            "' || exit 99; echo earlier > '" + output.getFullPathName() + "'; " + VENDRILL_RENDER_TOOL + " " +
                            options.joinIntoString (" ") + " '" + output.getFullPathName() + "'; echo \"status $?\"; cat '" +
                            output.getFullPathName() + "'; echo \"files $(ls -A '" + small.getFullPathName() + "' | wc -l)\"";
        const auto run = runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/sh", "-c", script });

        EXPECT_TRUE (run.output.contains ("status 1")) << name << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("writing " + output.getFullPathName() + " failed: No space left on device")) << name << "\n"
                                                                                                                       << run.output;
        // The word has to fill a line of its own, as it does when cat prints the earlier file just
        // after the status line.
        EXPECT_TRUE (run.output.contains ("\nearlier\n")) << name << ": the earlier output is lost\n" << run.output;
        // ls -A also lists names that begin with a dot, so a hidden scratch file would be counted.
        // The one file allowed is the earlier output.
        EXPECT_TRUE (run.output.contains ("files 1")) << name << ": a partial file is left\n" << run.output;
        // Outside the namespace this folder stayed empty, since the files were on the mounted file
        // system. It is removed so that the next format starts from a new one.
        small.deleteRecursively();
    }

    // A folder the tool cannot write to: the file system's own reason, in one line.
    const auto readOnly = file ("read-only");
    readOnly.createDirectory();
    const auto output = readOnly.getChildFile ("out.wav");
    // The mount is read-only from the start, so the tool fails on creating its file rather than on
    // filling it. This works for root too, whom the folder's permission bits would not stop.
    const auto script = "mount -t tmpfs -o size=64k,ro tmpfs '" + readOnly.getFullPathName() + "' || exit 99; " + VENDRILL_RENDER_TOOL +
                        " '" + output.getFullPathName() + "'; echo \"status $?\"";
    const auto run = runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/sh", "-c", script });
    EXPECT_TRUE (run.output.contains ("status 1")) << run.output;
    EXPECT_TRUE (run.output.contains ("vendrill-render: cannot write " + output.getFullPathName() + ": Read-only file system"))
        << run.output;
}
} // namespace

namespace
{
/** AIFF keeps a rate as an 80-bit float, so its header can claim any rate (JUCE's readers, like
    its writers, take whole numbers of hertz: fractional rates reach only the plug-in, from hosts,
    and are tested there). */
juce::File writeAiff (const juce::File& target, const juce::AudioBuffer<float>& audio, double rate)
{
    target.deleteFile(); // a file stream appends to what is there
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        aiff.createWriterFor (new juce::FileOutputStream (target), rate, (unsigned) audio.getNumChannels(), 16, {}, 0));
    EXPECT_NE (writer, nullptr) << rate;
    // The path is returned even without a writer, so the test goes on and shows what the tool does
    // with such a file. The writer is destroyed as the function returns, which completes the file
    // before the caller passes it on.
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return target;
}

TEST_F (RenderToolFixture, RendersEveryRateInsideTheRangeAndRefusesTheRestWithOneLine)
{
    const auto audio = signals::noise (2, 2000, 9, 0.5f);

    // 7999 and 8000, and 768000 and 768001, lie on either side of the two limits, and both limits
    // themselves are accepted.
    for (auto rate : { 1.0, 100.0, 150.0, 7999.0, 8000.0, 44100.0, 352800.0, 768000.0, 768001.0, 1.4e6, 4.0e6, 1.0e7 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto input = writeAiff (fixtures.getFile().getChildFile ("rate.aiff"), audio, rate);
        const auto output = file ("rate.wav");
        // A file left by the previous rate would otherwise make the check that a refused rate
        // writes nothing fail, or stand in for an output that was not written.
        output.deleteFile();

        const auto run = render ({ "--tail", "1", input.getFullPathName(), output.getFullPathName() });

        if (rate >= 8000.0 && rate <= 768000.0)
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            // One second of tail is as many frames as the file's own rate: 2000 + 44100 = 46100 at
            // 44100 Hz. A tail counted at some fixed rate would fail at the others.
            EXPECT_EQ (read (output).audio.getNumSamples(), 2000 + (int) std::round (rate)) << "the input and a second of tail";
        }
        else
        {
            // Refused by the tool's range, or already by JUCE's reader (which takes no rate
            // below 1 Hz and none it cannot hold).
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (run.output.contains ("supported: 8000 to 768000 Hz") || run.output.contains ("cannot read")) << run.output;
            // Exactly one line: an empty output gives no entries, and a further message or a
            // second report of the same error gives more.
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
            EXPECT_FALSE (output.exists());
        }
    }
}

/** Headers that claim far more audio than the file holds are refused before anything is
    allocated for it: under a memory limit well below the claim, the tool still answers. */
TEST_F (RenderToolFixture, HeadersClaimingMoreThanTheFileHoldsAreRefusedWithoutAllocatingIt)
{
    // The header fields that vary between the cases; the rate is 48000 in all of them. The
    // 0xffffffd0 used below is near the top of 32 bits, yet adding the 36 that claimingWavHeader
    // puts into the RIFF size gives 0xfffffff4, which still fits.
    struct Claim
    {
        const char* name;
        juce::uint32 dataBytes;
        juce::uint16 channels, bits;
    };

    // About 4.3 GB each: 8.6 GB of samples for 16-bit stereo, more frames than a render takes
    // for 8-bit mono.
    for (const auto& claim : { Claim { "HugeStereo16", 0xffffffd0u, 2, 16 }, Claim { "HugeMono8", 0xffffffd0u, 1, 8 },
                               Claim { "HugeStereo32", 0xffffffd0u, 2, 32 }, Claim { "JustOverTheFile", 8u, 2, 16 } })
    {
        SCOPED_TRACE (claim.name);
        // The file is the 44-byte header and nothing more. Even the last case, which claims just 8
        // bytes or 2 frames, therefore promises audio that is not there.
        const auto input = fixture ("claim.wav", claimingWavHeader (claim.dataBytes, claim.channels, 48000, claim.bits));
        const auto output = file ("claim-out.wav");
        output.deleteFile();

        // 1.5 GB of address space: enough for the tool and the plug-in, far from the claims.
        juce::StringArray command { "/bin/sh",
                                    "-c",
                                    "ulimit -v 1500000 && exec \"$0\" \"$@\"",
                                    VENDRILL_RENDER_TOOL,
                                    input.getFullPathName(),
                                    output.getFullPathName() };
        // The shell sets the limit, in units of 1024 bytes, and then exec replaces it with the
        // tool, which keeps the limit. $0 is the tool and "$@" its two paths. With no shell left
        // in between, a signal that ends the tool is seen here directly.
        const auto run = runChildProcess (command, 20000);

        // An allocation that failed under the limit without being caught would abort the process,
        // which shows as a death by signal and not as exit code 1.
        EXPECT_FALSE (run.killedBySignal) << run.output;
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("is truncated: its header promises")) << run.output;
        EXPECT_FALSE (output.exists());
    }
}
/** Sample widths around the ones the tool takes, in WAV headers whose data is all there. */
TEST_F (RenderToolFixture, RendersEightToThirtyTwoBitSamplesAndRefusesOtherWidths)
{
    for (auto bits : { 0, 1, 4, 8, 12, 16, 20, 24, 32, 48, 64 })
    {
        SCOPED_TRACE (testing::Message() << bits << " bits");
        // 64 stereo frames in whole bytes per sample: 24 bits give 64 * 2 * 3 = 384 bytes. Widths
        // below 8 would come to zero bytes, so they are counted as one; the file then has data,
        // and the refusal concerns the width and not an empty file.
        const auto dataBytes = (juce::uint32) (64 * 2 * juce::jmax (1, bits / 8));
        juce::MemoryOutputStream wav;
        wav << claimingWavHeader (dataBytes, 2, 48000, (juce::uint16) bits);
        wav.writeRepeatedByte (0, dataBytes);
        const auto input = fixture ("width.wav", wav.getMemoryBlock());
        const auto output = file ("width-out.wav");
        output.deleteFile();

        const auto run = render ({ "--tail", "0", input.getFullPathName(), output.getFullPathName() });

        if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        {
            EXPECT_EQ (run.exitCode, 0) << run.output;
            EXPECT_EQ (read (output).audio.getNumSamples(), 64);
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1) << run.output;
            // Either message will do, because JUCE's reader may reject a width before the tool
            // gets to check it.
            EXPECT_TRUE (run.output.contains ("-bit samples; supported: 8, 16, 24 and 32 bits") || run.output.contains ("cannot read"))
                << run.output;
            EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
            EXPECT_FALSE (output.exists());
        }
    }
}

} // namespace

namespace
{
/** A batch: a folder's WAV files (not its subfolder's, not its other files) and one unreadable
    file, two at a time. Each good file renders as it would alone; the bad one fails with its
    reason and leaves nothing; the exit says a file failed. */
TEST_F (RenderToolFixture, BatchRendersEachInputIntoTheFolderAndReportsEachFile)
{
    const auto stems = fixtures.getFile().getChildFile ("stems");
    stems.getChildFile ("sub").createDirectory();
    // The two good files differ in channels, depth and rate, so two jobs that shared a buffer or a
    // setting would not give the same result as separate runs.
    const auto a = writeInput ("a.wav", signals::noise (2, 6000, 1, 0.3f), 24, 44100.0);
    const auto b = writeInput ("b.wav", signals::noise (1, 5000, 2, 0.3f), 16, 48000.0);
    a.moveFileTo (stems.getChildFile ("a.wav"));
    b.moveFileTo (stems.getChildFile ("b.wav"));
    stems.getChildFile ("notes.txt").replaceWithText ("not audio");
    // A readable WAV one level down: if the tool went into subfolders, there would be a third
    // render and the counts below would be wrong.
    writeInput ("c.wav", signals::noise (2, 1000), 16).moveFileTo (stems.getChildFile ("sub").getChildFile ("c.wav"));
    const auto bad = fixture ("bad.wav", juce::MemoryBlock ("not audio at all", 16));
    // Just a path at this point. The slash added to it in the command marks the output as a
    // folder, and the tool has to create it.
    const auto rendered = file ("rendered");

    const auto run = render ({ "--jobs", "2", "--tail", "0.1", "--dry-wet", "80", stems.getFullPathName(), bad.getFullPathName(),
                               rendered.getFullPathName() + "/" });

    EXPECT_EQ (run.exitCode, 1) << run.output;
    // Each line is looked for on its own and not in a fixed order, since two files rendered at the
    // same time may finish either way round.
    for (auto* name : { "a.wav", "b.wav" })
        EXPECT_TRUE (run.output.contains ("ok: " + stems.getChildFile (name).getFullPathName() + " -> " +
                                          rendered.getChildFile (name).getFullPathName()))
            << run.output;
    EXPECT_TRUE (run.output.contains ("failed: " + bad.getFullPathName() + ": cannot read")) << run.output;
    EXPECT_TRUE (run.output.contains ("2 rendered, 1 failed")) << run.output;
    // The two are a.wav and b.wav. Folders are counted too, and a scratch file left by either job
    // would be a third entry.
    EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no output for the bad file, no subfolder";

    // Each as it renders alone.
    for (auto* name : { "a.wav", "b.wav" })
    {
        const auto alone = file (juce::String ("alone-") + name);
        // The same tail and dry/wet as in the batch, without --jobs. The options must stay equal
        // in both commands, as the outputs are compared bit for bit.
        ASSERT_EQ (
            render ({ "--tail", "0.1", "--dry-wet", "80", stems.getChildFile (name).getFullPathName(), alone.getFullPathName() }).exitCode,
            0);
        EXPECT_TRUE (sameAudio (rendered.getChildFile (name), alone)) << name;
    }
}

TEST_F (RenderToolFixture, BatchRefusesAnOutputFolderThatIsAnInput)
{
    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("a.wav", signals::noise (2, 2000), 16).moveFileTo (stems.getChildFile ("a.wav"));

    // The trailing slash makes this a batch whose outputs take their inputs' names, so a.wav would
    // be rendered onto itself.
    const auto run = render ({ stems.getFullPathName(), stems.getFullPathName() + "/" });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("the output folder is one of the inputs")) << run.output;
    EXPECT_EQ (stems.getNumberOfChildFiles (juce::File::findFiles), 1);
}
} // namespace
