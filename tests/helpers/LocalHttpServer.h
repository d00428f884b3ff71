#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A one-route HTTP server on 127.0.0.1 for update-check tests: every request gets the same
    raw response bytes. A held server accepts requests but answers none until release(). */
class LocalHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        answer,
        holdUntilReleased
    };

    explicit LocalHttpServer (const juce::String& rawResponse, Mode mode = Mode::answer) :
        LocalHttpServer (juce::MemoryBlock (rawResponse.toRawUTF8(), rawResponse.getNumBytesAsUTF8()), mode)
    {
    }

    /** Response bytes sent exactly as given, valid UTF-8 or not. */
    explicit LocalHttpServer (juce::MemoryBlock rawResponse, Mode mode = Mode::answer) :
        juce::Thread ("local http server"),
        response (std::move (rawResponse)),
        released (mode == Mode::answer)
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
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

        while (! threadShouldExit())
        {
            if (released)
                for (auto* client : held)
                    answer (*client);

            if (released)
                held.clear();

            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            readRequest (*client);
            ++requests;

            if (released)
                answer (*client);
            else
                held.add (client.release());
        }
    }

    void answer (juce::StreamingSocket& client) { client.write (response.getData(), (int) response.getSize()); }

    static void readRequest (juce::StreamingSocket& client)
    {
        juce::MemoryBlock received;
        char chunk[1024];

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
    std::atomic<bool> released;
    std::atomic<int> requests { 0 };
};
