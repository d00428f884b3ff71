#pragma once

#include "VersionFetch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Runs version requests on one background thread shared by every Vendrill instance of the
    process and hands each reply to the message thread.

    Hold it through a juce::SharedResourcePointer: the processor and the editor both do, so
    closing a window never waits for a request. When the last instance goes, the destructor
    (on the message thread) cancels the request under way and returns within milliseconds,
    with the worker thread stopped, whatever the server does. */
class VersionRequests
{
public:
    VersionRequests() = default;
    ~VersionRequests();

    /** Message thread: fetches the address in the background, then calls onReply with the
        reply on the message thread. onReply must check for itself that its target still lives. */
    void request (const juce::URL& address, std::function<void (const juce::String&)> onReply);

private:
    VersionFetch fetch;
    std::atomic<bool> closing { false };
    juce::ThreadPool worker { 1 };

    JUCE_DECLARE_NON_COPYABLE (VersionRequests)
};
