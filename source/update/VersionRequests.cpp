#include "VersionRequests.h"

VersionRequests::VersionRequests() :
    juce::Thread ("Update check")
{
}

VersionRequests::~VersionRequests()
{
    signalThreadShouldExit();
    fetch.cancel();

    // No time limit: a loaded machine can keep the thread from running for longer than any
    // limit, and a thread stopped by force there (as juce::ThreadPool stops one after half a
    // second) runs on later in freed memory.
    stopThread (-1);
}

void VersionRequests::request (const juce::URL& address, std::function<void (const juce::String&)> onReply)
{
    {
        const std::lock_guard<std::mutex> lock (waitingLock);
        waiting.push_back ({ address, std::move (onReply) });
    }

    startThread();
    notify();
}

std::optional<VersionRequests::Request> VersionRequests::takeNextRequest()
{
    const std::lock_guard<std::mutex> lock (waitingLock);

    if (waiting.empty())
        return std::nullopt;

    auto next = std::move (waiting.front());
    waiting.pop_front();
    return next;
}

void VersionRequests::run()
{
    while (! threadShouldExit())
    {
        auto next = takeNextRequest();

        if (! next.has_value())
        {
            wait (-1);
            continue;
        }

        const auto reply = fetch.run (next->address);

        // A reply that arrives while the last instance is going has nobody to tell.
        if (! threadShouldExit())
            juce::MessageManager::callAsync ([onReply = std::move (next->onReply), reply] { onReply (reply); });
    }
}
