#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs version requests on one background thread shared by every Vendrill instance of the
    process and hands each reply to the message thread.

    Hold it through a juce::SharedResourcePointer. The processor holds one too, so closing a
    window never waits for a request; only unloading the last instance waits for a request
    under way, which the request's own time-out bounds. */
class VersionRequests
{
public:
    VersionRequests() = default;
    ~VersionRequests();

    /** Message thread: fetches the address in the background, then calls onReply with the
        reply on the message thread. onReply must check for itself that its target still lives. */
    void request (const juce::URL& address, std::function<void (const juce::String&)> onReply);

private:
    juce::ThreadPool worker { 1 };

    JUCE_DECLARE_NON_COPYABLE (VersionRequests)
};
