/*
 * Saves and loads the processor's state through the host's byte streams, which may move fewer
 * bytes than asked, so both directions loop. A load gathers the whole stream and has it accepted
 * before a parameter moves.
 */
#include "ClapInstance.h"
#include "processor/PluginProcessor.h"

bool ClapInstance::saveState (const clap_ostream_t& stream)
{
    if (! isInitialised() || ! isOnMainThread())
        return false;

    juce::MemoryBlock state;
    {
        const juce::MessageManagerLock lock;
        processor->getStateInformation (state);
    }

    const auto* bytes = static_cast<const char*> (state.getData());
    size_t written = 0;

    while (written < state.getSize())
    {
        const auto result = stream.write (&stream, bytes + written, state.getSize() - written);

        // Zero counts as failure too, since retrying a stream that takes nothing might never end.
        if (result <= 0)
            return false;

        written += (size_t) result;
    }

    return true;
}

bool ClapInstance::loadState (const clap_istream_t& stream)
{
    if (! isInitialised() || ! isOnMainThread())
        return false;

    juce::MemoryBlock state;
    char chunk[4096];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));

        // Checked before appending, so the gathered state never grows past largestState.
        if (result < 0 || result > (int64_t) sizeof (chunk) || (int64_t) state.getSize() + result > largestState)
            return false;

        if (result == 0)
            break;

        state.append (chunk, (size_t) result);
    }

    // The processor's own gate: what it would ignore is refused here, and the values stay.
    if (PluginAudioProcessor::readAcceptedState (state.getData(), (int) state.getSize()) == nullptr)
        return false;

    {
        const juce::MessageManagerLock lock;
        // The bracket keeps the values set in between out of the editor queue.
        parameters->beginStateLoad();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        parameters->endStateLoad();
    }

    // The host is told on the audio thread, in the next block it processes.
    if (updateTail())
        tailChangePending.store (true, std::memory_order_relaxed);

    return true;
}
