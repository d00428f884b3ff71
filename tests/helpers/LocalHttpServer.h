#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A one-route HTTP server on 127.0.0.1 for update-check tests. Every request gets the same
    raw response bytes; a silent server accepts connections and never answers. */
class LocalHttpServer : private juce::Thread
{
public:
    enum class Mode
    {
        answer,
        neverAnswer
    };

    explicit LocalHttpServer (juce::String rawResponse, Mode mode = Mode::answer) :
        juce::Thread ("local http server"), response (std::move (rawResponse)), neverAnswer (mode == Mode::neverAnswer)
    {
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    /** A complete response with a stated length. */
    static juce::String withBody (const juce::String& body, int status = 200)
    {
        return "HTTP/1.1 " + juce::String (status) +
               " Status\r\nContent-Type: text/plain\r\nContent-Length: " + juce::String ((int) body.getNumBytesAsUTF8()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    ~LocalHttpServer() override { stop(); }

    juce::URL address() const { return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/vendrill/version.txt"); }

    int requestsSeen() const { return requests.load(); }

private:
    void stop()
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    void run() override
    {
        juce::OwnedArray<juce::StreamingSocket> held;

        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            readRequest (*client);
            ++requests;

            if (neverAnswer)
                held.add (client.release());
            else
                client->write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
        }
    }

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
    juce::String response;
    bool neverAnswer;
    std::atomic<int> requests { 0 };
};
