#include "clap/ClapTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The built Vendrill.clap driven by hosts that break CLAP's rules or offer nothing: every call
// made before init or a second init, a host without get_extension, no X display. Each is
// refused or served without a crash, and what the host was told stays true.
namespace
{
using ClapTestHost::builtModule;
using ClapTestHost::Instance;
using ClapTestHost::Offers;
using ClapTestHost::vendrillId;

constexpr double rate = 48000.0;
constexpr uint32_t blockSize = 256;

clap_id roomSizeId (const Instance& instance)
{
    clap_param_info_t info {};
    EXPECT_TRUE (instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS)->get_info (instance.plugin, 0, &info));
    return info.id;
}

/** What the host offers, but for the one it leaves out. */
Offers without (bool Offers::*leftOut)
{
    Offers offers;
    offers.*leftOut = false;
    return offers;
}

clap_process_status processSilence (Instance& instance)
{
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] { left.data(), right.data() };
    return instance.process (channels, channels, 2, blockSize);
}

/** Runs the calls on a thread of their own that the host counts as its audio thread. */
template <typename Calls>
void onAudioThread (Instance& instance, Calls&& calls)
{
    std::thread audio (
        [&]
        {
            instance.becomeAudioThread();
            calls();
        });
    audio.join();
}
} // namespace

TEST (ClapHostBreach, ASecondInitIsRefusedAndTheInstanceWorksOn)
{
    Instance clap (builtModule(), vendrillId);
    ASSERT_TRUE (clap.isCreated());
    const auto room = roomSizeId (clap);
    clap.flush ({ { 0, room, 80.0 } });

    EXPECT_FALSE (clap.plugin->init (clap.plugin));
    EXPECT_EQ (clap.value (room), 80.0) << "the value set before stays";
    clap.flush ({ { 0, room, 20.0 } });
    EXPECT_EQ (clap.value (room), 20.0);
    std::vector<uint8_t> state;
    EXPECT_TRUE (clap.saveState (state));
    EXPECT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    clap.becomeAudioThread();
    EXPECT_EQ (processSilence (clap), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
    clap.plugin->deactivate (clap.plugin);
}

TEST (ClapHostBreach, EveryCallBeforeInitIsRefused)
{
    Instance clap (builtModule(), vendrillId, without (&Offers::initialise));
    ASSERT_TRUE (clap.isCreated());
    const auto* params = clap.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto* gui = clap.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    const auto* tail = clap.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);

    EXPECT_EQ (params->count (clap.plugin), 0u);
    clap_param_info_t info {};
    EXPECT_FALSE (params->get_info (clap.plugin, 0, &info));
    double value = 0.0;
    EXPECT_FALSE (params->get_value (clap.plugin, 0, &value));
    char text[64] = {};
    EXPECT_FALSE (params->value_to_text (clap.plugin, 0, 1.0, text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (clap.plugin, 0, "1", &value));
    clap.flush ({ { 0, 0, 1.0 } });
    std::vector<uint8_t> state;
    EXPECT_FALSE (clap.saveState (state));
    EXPECT_FALSE (clap.loadState ({ 1, 2, 3 }));
    EXPECT_EQ (tail->get (clap.plugin), 0u);
    EXPECT_FALSE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    gui->destroy (clap.plugin);
    EXPECT_FALSE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    clap.plugin->reset (clap.plugin);
    clap.becomeAudioThread();
    EXPECT_EQ (processSilence (clap), CLAP_PROCESS_ERROR);
    clap.plugin->deactivate (clap.plugin);
}

TEST (ClapHostBreach, AHostWithoutGetExtensionIsServed)
{
    Instance clap (builtModule(), vendrillId, without (&Offers::extensions));
    ASSERT_TRUE (clap.isCreated()) << "init asks for the host's extensions";
    const auto room = roomSizeId (clap);
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    onAudioThread (clap,
                   [&]
                   {
                       clap.flush ({ { 0, room, 100.0 } });
                       EXPECT_EQ (processSilence (clap), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
                   });
    std::vector<uint8_t> state;
    ASSERT_TRUE (clap.saveState (state));
    EXPECT_TRUE (clap.loadState (state)) << "a load asks the host to read the values again";
    clap.plugin->deactivate (clap.plugin);
}

/** CLAP's tail.changed is for the audio thread: a change made there is told at once, one made
    on the main thread (a state load) in the next block. */
TEST (ClapHostBreach, TheHostHearsOfATailAFlushOrAStateLoadChanged)
{
    std::vector<uint8_t> smallRoom;
    {
        Instance other (builtModule(), vendrillId);
        other.flush ({ { 0, roomSizeId (other), 0.0 } });
        ASSERT_TRUE (other.saveState (smallRoom));
    }

    Instance clap (builtModule(), vendrillId);
    const auto* tail = clap.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    const auto room = roomSizeId (clap);
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    const auto atDefault = tail->get (clap.plugin);

    onAudioThread (clap, [&] { clap.flush ({ { 0, room, 100.0 } }); });
    const auto afterFlush = tail->get (clap.plugin);
    EXPECT_GT (afterFlush, atDefault);
    EXPECT_EQ (clap.tailChanges.load(), 1) << "a flush while active, on the audio thread";

    ASSERT_TRUE (clap.loadState (smallRoom));
    EXPECT_LT (tail->get (clap.plugin), atDefault);
    EXPECT_EQ (clap.tailChanges.load(), 1) << "not told on the main thread";
    onAudioThread (clap, [&] { processSilence (clap); });
    EXPECT_EQ (clap.tailChanges.load(), 2) << "told in the next block";
    onAudioThread (clap, [&] { processSilence (clap); });
    EXPECT_EQ (clap.tailChanges.load(), 2) << "and only once";

    clap.plugin->deactivate (clap.plugin);
    clap.flush ({ { 0, room, 100.0 } });
    EXPECT_EQ (tail->get (clap.plugin), afterFlush) << "an inactive flush, on the main thread";
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    onAudioThread (clap, [&] { processSilence (clap); });
    EXPECT_EQ (clap.tailChanges.load(), 3);
    EXPECT_TRUE (clap.threadViolations().empty()) << clap.threadViolations().front();
    clap.plugin->deactivate (clap.plugin);
}

/** With no X display to open, the editor is refused rather than reported as made. */
TEST (ClapHostBreach, NoEditorWithoutADisplay)
{
    // A display no server serves: JUCE takes an unset DISPLAY for :0, which may be served.
    setenv ("DISPLAY", ":4094", 1);
    Instance clap (builtModule(), vendrillId);
    const auto* gui = clap.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_FALSE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    const clap_window_t window { CLAP_WINDOW_API_X11, { nullptr } };
    EXPECT_FALSE (gui->set_parent (clap.plugin, &window));
    EXPECT_FALSE (gui->show (clap.plugin));
    gui->destroy (clap.plugin);
}

/** JUCE reads text with no number as 0 and an unknown name as the first choice: such text is
    refused, and every number, or name, the parameters' own texts are made of is read. */
TEST (ClapHostBreach, TextThatHoldsNoValueIsRefused)
{
    Instance clap (builtModule(), vendrillId);
    const auto* params = clap.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    for (uint32_t index = 0; index < params->count (clap.plugin); ++index)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (params->get_info (clap.plugin, index, &info));
        SCOPED_TRACE (info.name);
        const auto isChoice = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        const std::vector<const char*> refused = isChoice ? std::vector<const char*> { "", "Nonesuch", "x", "2" }
                                                          : std::vector<const char*> { "", "abc", "Hz", " - ", "x5", "." };
        const std::vector<const char*> read =
            isChoice ? std::vector<const char*> {} : std::vector<const char*> { "42", " 42.5 Hz", "-3", "+7", ".5" };
        double value = -1.0;

        for (const auto* text : refused)
            EXPECT_FALSE (params->text_to_value (clap.plugin, info.id, text, &value)) << '"' << text << '"';

        for (const auto* text : read)
            EXPECT_TRUE (params->text_to_value (clap.plugin, info.id, text, &value)) << '"' << text << '"';

        // Every text the parameter shows reads back, the choices' names included.
        for (auto plain = info.min_value; plain <= info.max_value; plain += (info.max_value - info.min_value) / 5.0)
            EXPECT_TRUE (params->text_to_value (clap.plugin, info.id, clap.text (info.id, plain).c_str(), &value)) << plain;
    }
}
