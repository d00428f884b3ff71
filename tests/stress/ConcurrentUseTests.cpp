#include "editor/PluginEditor.h"
#include "helpers/MessagePump.h"
#include "helpers/ProcessorFixture.h"
#include "helpers/SignalHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Runs a loop on its own thread until told to stop. */
class Worker
{
public:
    template <typename Step>
    Worker (std::atomic<bool>& stopFlag, Step step) :
        thread (
            [&stopFlag, step]() mutable
            {
                while (! stopFlag.load())
                    step();
            })
    {
    }

    ~Worker() { thread.join(); }

private:
    std::thread thread;
};

/** Everything a session does at once: the audio thread processes, the host automates every
    parameter and saves and restores the state, and the message thread runs the editor's timer,
    paints and turns knobs. Run under ThreadSanitizer it must report nothing. */
TEST (ConcurrentUse, AudioAutomationStateAndEditorTogether)
{
    ProcessorFixture fixture (2, 48000.0, 256);
    auto& processor = *fixture.processor;
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());

    std::atomic<bool> stop { false }, nonFiniteOutput { false };
    std::atomic<int> blocks { 0 }, restores { 0 };
    int messagesDispatched = 0;

    {
        const auto input = signals::noise (2, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        Worker audio (stop,
                      [&]
                      {
                          block.makeCopyOf (input, true);
                          processor.processBlock (block, midi);
                          nonFiniteOutput = nonFiniteOutput || ! signals::allFinite (block);
                          ++blocks;
                      });

        juce::Random random (5);
        Worker automation (stop,
                           [&]
                           {
                               for (auto* parameter : processor.getParameters())
                                   parameter->setValueNotifyingHost (random.nextFloat());
                               std::this_thread::yield();
                           });

        Worker session (stop,
                        [&]
                        {
                            juce::MemoryBlock state;
                            processor.getStateInformation (state);
                            processor.setStateInformation (state.getData(), (int) state.getSize());
                            ++restores;
                            std::this_thread::sleep_for (std::chrono::milliseconds (2));
                        });

        auto& dryWet = dynamic_cast<juce::Slider&> (*editor.getChildComponent (1));
        const auto end = juce::Time::getMillisecondCounter() + 3000;

        for (int tick = 0; juce::Time::getMillisecondCounter() < end; ++tick)
        {
            editor.timerCallback();
            editor.createComponentSnapshot (editor.getLocalBounds());
            dryWet.setValue (tick % 100, juce::sendNotificationSync);
            // The attachments' updates, posted by automation and restores on other threads.
            messagesDispatched += dispatchPendingMessages();
            juce::Thread::sleep (5);
        }

        stop = true;
    }

    EXPECT_FALSE (nonFiniteOutput);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (restores.load(), 10);
    // A pump that dispatched nothing left this at 0; sanitizer builds dispatch a few dozen.
    EXPECT_GT (messagesDispatched, 0) << "the message thread reacted to the other threads";

    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
}

/** A chain that sleeps and wakes while the host automates it and restores its state and the
    editor repaints: the audio thread cycles through bypass (which clears the chain), silence
    (slept through) and sound. Run under ThreadSanitizer it must report nothing. */
TEST (ConcurrentUse, SleepingAndWakingWhileAutomatedRestoredAndRepainted)
{
    ProcessorFixture fixture (2, 48000.0, 256);
    auto& processor = *fixture.processor;
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());

    std::atomic<bool> stop { false };
    std::atomic<int> slept { 0 }, woken { 0 };

    {
        const auto sound = signals::noise (2, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        int step = 0;

        Worker audio (stop,
                      [&]
                      {
                          const auto phase = (step++ / 8) % 3;
                          block.makeCopyOf (sound, true);

                          if (phase == 1)
                              block.clear();

                          phase == 0 ? processor.processBlockBypassed (block, midi) : processor.processBlock (block, midi);
                          ++(processor.sleptThroughLastBlock() ? slept : woken);
                      });

        juce::Random random (11);
        Worker host (stop,
                     [&]
                     {
                         for (auto* parameter : processor.getParameters())
                             parameter->setValueNotifyingHost (random.nextFloat());

                         juce::MemoryBlock state;
                         processor.getStateInformation (state);
                         processor.setStateInformation (state.getData(), (int) state.getSize());
                         std::this_thread::sleep_for (std::chrono::milliseconds (1));
                     });

        const auto end = juce::Time::getMillisecondCounter() + 1500;

        while (juce::Time::getMillisecondCounter() < end)
        {
            editor.timerCallback();
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }

        stop = true;
    }

    EXPECT_GT (slept.load(), 10);
    EXPECT_GT (woken.load(), 10);
}

/** A host switching the plug-in off and on while its window is open: an LV2 host's deactivate
    and activate (which release and prepare the processor) and a VST3 host's setActive run on a
    thread of the host's, between blocks of audio, while the message thread runs the editor's
    timer and paints the spectrum. Run under ThreadSanitizer it must report nothing. */
TEST (ConcurrentUse, SwitchedOffAndOnWhileTheEditorRepaints)
{
    ProcessorFixture fixture (2, 48000.0, 256);
    auto& processor = *fixture.processor;
    PluginAudioProcessorEditor editor (processor, processor.parameters, juce::URL());

    std::atomic<bool> stop { false };
    std::atomic<int> switches { 0 };

    {
        const auto input = signals::noise (2, 256);
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        // Enough audio between switches for the analyser to hand the editor a block.
        Worker host (stop,
                     [&]
                     {
                         for (int i = 0; i < 12; ++i)
                         {
                             block.makeCopyOf (input, true);
                             processor.processBlock (block, midi);
                         }

                         processor.releaseResources();
                         processor.prepareToPlay (48000.0, 256);
                         ++switches;
                     });

        const auto end = juce::Time::getMillisecondCounter() + 2000;

        for (int tick = 0; juce::Time::getMillisecondCounter() < end; ++tick)
        {
            editor.timerCallback();

            // Painting every tick would slow the ticks until the switches all fell between
            // two of them, ordered by the analyser's hand-over.
            if (tick % 8 == 0)
                editor.createComponentSnapshot (editor.getLocalBounds());

            juce::Thread::sleep (1);
        }

        stop = true;
    }

    EXPECT_GT (switches.load(), 10);
}
} // namespace
