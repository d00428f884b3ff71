/*
 * Serves canned bytes over a real loopback socket, so that a client can be run against slow,
 * stalled or looping replies. The constructor opens the port and starts the thread; run() then
 * accepts one connection at a time, reads its request and either answers it or parks the socket in
 * a list that stays inside the thread. Other threads influence it through the atomic released flag
 * and read its progress from the atomic request count.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A one-route HTTP server on 127.0.0.1 for update-check tests: every request gets the same
    raw response bytes. A held server accepts requests but answers none until release(); a
    trickling one sends its response one byte a second; a redirecting one answers every request
    with a redirect to its own address. */
class LocalHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        answer,
        holdUntilReleased,
        trickle,
        redirectToSelf
    };

    explicit LocalHttpServer (const juce::String& rawResponse, Mode serverMode = Mode::answer) :
        LocalHttpServer (juce::MemoryBlock (rawResponse.toRawUTF8(), rawResponse.getNumBytesAsUTF8()), serverMode)
    {
    }

    /** Response bytes sent exactly as given, valid UTF-8 or not. */
    explicit LocalHttpServer (juce::MemoryBlock rawResponse, Mode serverMode = Mode::answer) :
        juce::Thread ("local http server"),
        response (std::move (rawResponse)),
        mode (serverMode),
        released (serverMode != Mode::holdUntilReleased)
    {
        /* Port 0 lets the system pick a free port; listening begins before the thread starts, so
           address() is usable once construction ends. */
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        /* The thread uses the listener, so it is stopped before the listener closes. The 5000 ms
           leave room for a 2000 ms wait in readRequest(). */
        stopThread (5000);
        listener.close();
    }

    /** A complete response with a stated length. */
    static juce::String withBody (const juce::String& body, int status = 200)
    {
        return "HTTP/1.1 " + juce::String (status) +
               " Status\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    juce::URL address() const { return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/vendrill/version.txt"); }

    int requestsSeen() const { return requests.load(); }

    /** Answers the held requests and every later one. */
    void release() { released = true; }

private:
    void run() override
    {
        juce::OwnedArray<juce::StreamingSocket> held;
        size_t trickled = 0;
        auto nextByteAt = juce::Time::getMillisecondCounter();

        while (! threadShouldExit())
        {
            if (mode == Mode::trickle && ! held.isEmpty() && trickled < response.getSize() &&
                juce::Time::getMillisecondCounter() >= nextByteAt)
            {
                /* Held clients share one position: a client that joins after three bytes were sent
                   gets the fourth byte first. */
                for (auto* client : held)
                    client->write (static_cast<const char*> (response.getData()) + trickled, 1);

                ++trickled;
                nextByteAt += 1000;
            }

            if (released && mode != Mode::trickle)
            {
                for (auto* client : held)
                    answer (*client);

                /* Deleting the sockets closes the connections, which ends these replies for their
                   clients. */
                held.clear();
            }

            /* The short wait keeps the loop turning when nobody connects, so exit, release() and
               the next trickled byte are noticed within about 20 ms. */
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            readRequest (*client);
            /* Counted before the answer goes out, so a client that has its reply is already
               included in requestsSeen(). */
            ++requests;

            if (released && mode != Mode::trickle)
                answer (*client);
            else
                held.add (client.release());
        }
    }

    void answer (juce::StreamingSocket& client)
    {
        if (mode == Mode::redirectToSelf)
        {
            const auto redirect =
                "HTTP/1.1 302 Found\r\nLocation: " + address().toString (false) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            client.write (redirect.toRawUTF8(), (int) redirect.getNumBytesAsUTF8());
            return;
        }

        client.write (response.getData(), (int) response.getSize());
    }

    static void readRequest (juce::StreamingSocket& client)
    {
        juce::MemoryBlock received;
        char chunk[1024];

        /* Searches everything received so far, since the blank line that ends the headers may be
           split between two reads. Silence for 2000 ms also ends the loop. */
        while (! received.toString().contains ("\r\n\r\n") && client.waitUntilReady (true, 2000) == 1)
        {
            const auto count = client.read (chunk, sizeof (chunk), false);

            if (count <= 0)
                break;

            received.append (chunk, (size_t) count);
        }
    }

    juce::StreamingSocket listener;
    juce::MemoryBlock response;
    const Mode mode;
    std::atomic<bool> released;
    std::atomic<int> requests { 0 };
};
