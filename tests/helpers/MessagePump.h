#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own per-message dispatch (used by its dispatch loops). Plug-in builds have no modal
// loops, so tests that wait for asynchronous replies call it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Message thread: dispatches pending messages until the condition holds or the time is up.
    Returns whether the condition held. */
template <typename Condition>
bool pumpMessagesUntil (Condition&& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
    }

    return true;
}

/** Message thread: dispatches the messages waiting now (at most limit) and returns how many. */
inline int dispatchPendingMessages (int limit = 10000)
{
    int dispatched = 0;

    while (dispatched < limit && juce::dispatchNextMessageOnSystemQueue (true))
        ++dispatched;

    return dispatched;
}
