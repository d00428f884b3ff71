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

    /** A fetch that trusts the certificate authorities in a PEM file instead of the system's
        (on Linux), so that tests can talk https to a server of their own; the plug-in never
        uses it. */
    explicit VersionFetch (const juce::File& extraCertificateAuthorities) :
        certificateAuthorities (extraCertificateAuthorities)
    {
    }

    /** The reply to an empty POST to the address, read as UpdateCheck::readVersionReply reads
        it, or UpdateCheck::fallbackVersion on failure, time-out or cancellation. */
    juce::String run (const juce::URL& address);

    void cancel();

private:
    std::atomic<bool> cancelled { false };
    juce::File certificateAuthorities;

    /** Guards the transfer handle that cancel() wakes; held only for a moment by either thread. */
    std::mutex transferLock;
    void* transfer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VersionFetch)
};
