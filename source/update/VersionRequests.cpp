#include "VersionRequests.h"

VersionRequests::~VersionRequests()
{
    closing = true;
    fetch.cancel();
    worker.removeAllJobs (true, -1);
}

void VersionRequests::request (const juce::URL& address, std::function<void (const juce::String&)> onReply)
{
    worker.addJob (
        [this, address, onReply = std::move (onReply)]
        {
            const auto reply = fetch.run (address);

            // A reply that arrives while the last instance is going has nobody to tell.
            if (! closing)
                juce::MessageManager::callAsync ([onReply, reply] { onReply (reply); });
        });
}
