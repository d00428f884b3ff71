/*
 * Runs each fetch as a job on the pool's thread, then posts the reply to the message thread.
 */
#include "VersionRequests.h"
#include "UpdateCheck.h"

// Waits without limit for a running job.
VersionRequests::~VersionRequests() { worker.removeAllJobs (true, -1); }

void VersionRequests::request (const juce::URL& address, std::function<void (const juce::String&)> onReply)
{
    worker.addJob (
        [address, onReply = std::move (onReply)]
        {
            const auto reply = UpdateCheck::fetchVersionFrom (address);
            juce::MessageManager::callAsync ([onReply, reply] { onReply (reply); });
        });
}
