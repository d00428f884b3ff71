#include "VersionRequests.h"

VersionRequests::~VersionRequests()
{
    {
        const std::lock_guard<std::mutex> lock (waitingLock);
        stopping = true;
    }

    wake.notify_one();
    fetch.cancel();

    // No time limit: a loaded machine can keep the thread from running for longer than any
    // limit, and a thread stopped by force there runs on later in freed memory.
    if (worker.joinable())
        worker.join();
}

void VersionRequests::request (const juce::URL& address, std::function<void (const juce::String&)> onReply)
{
    {
        const std::lock_guard<std::mutex> lock (waitingLock);
        waiting.push_back ({ address, std::move (onReply) });
    }

    if (! worker.joinable())
        worker = std::thread ([this] { run(); });

    wake.notify_one();
}

void VersionRequests::run()
{
    juce::Thread::setCurrentThreadName ("Update check");

    for (;;)
    {
        std::unique_lock<std::mutex> lock (waitingLock);
        wake.wait (lock, [this] { return stopping || ! waiting.empty(); });

        if (stopping)
            return;

        auto next = std::move (waiting.front());
        waiting.pop_front();
        lock.unlock();

        const auto reply = fetch.run (next.address);

        // A reply that arrives while the last instance is going has nobody to tell.
        lock.lock();
        if (stopping)
            return;

        juce::MessageManager::callAsync ([onReply = std::move (next.onReply), reply] { onReply (reply); });
    }
}
