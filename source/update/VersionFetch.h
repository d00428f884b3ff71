#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** One blocking version request at a time that another thread can cut short at any moment.

    Threads: run() on a background worker; cancel() on any thread, typically the message
    thread while the last plug-in instance is being destroyed. After cancel(), a run() under
    way returns the fallback version within a few milliseconds, whatever the server does, and
    every later run() returns it at once. */
class VersionFetch
{
public:
    VersionFetch() = default;

    /** The reply to an empty POST to the address, read as UpdateCheck::readVersionReply reads
        it, or UpdateCheck::fallbackVersion on failure, time-out or cancellation. */
    juce::String run (const juce::URL& address);

    void cancel();

private:
    std::atomic<bool> cancelled { false };

    /** Guards the transfer handle that cancel() wakes; held only for a moment by either thread. */
    std::mutex transferLock;
    void* transfer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VersionFetch)
};
