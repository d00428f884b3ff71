#pragma once

#include "VersionFetch.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** Runs version requests on one background thread shared by every Vendrill instance of the
    process and hands each reply to the message thread.

    Hold it through a juce::SharedResourcePointer: the processor and the editor both do, so
    closing a window never waits for a request. The thread starts with the first request. When
    the last instance goes, the destructor (on the message thread) cancels the request under way
    and joins the thread: within milliseconds, whatever the server does, on a machine that lets
    the thread run; as long as it takes on one that keeps the thread waiting. A std::thread,
    because joining it returns only once the system's thread has ended: a juce::Thread is
    reported stopped while its system thread still runs the plug-in's code, which a host that
    unloads the plug-in at once would then run into. */
class VersionRequests
{
public:
    VersionRequests() = default;
    ~VersionRequests();

    /** Message thread: fetches the address in the background, then calls onReply with the
        reply on the message thread. onReply must check for itself that its target still lives. */
    void request (const juce::URL& address, std::function<void (const juce::String&)> onReply);

private:
    struct Request
    {
        juce::URL address;
        std::function<void (const juce::String&)> onReply;
    };

    /** The worker: answers the waiting requests in turn until the last instance goes. */
    void run();

    VersionFetch fetch;

    /** Guards waiting and stopping; held only for a moment by either thread. */
    std::mutex waitingLock;
    std::condition_variable wake;
    std::deque<Request> waiting;
    bool stopping = false;

    /** Started and joined on the message thread. */
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (VersionRequests)
};
