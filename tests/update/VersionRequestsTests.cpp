#include "editor/PluginEditor.h"
#include "helpers/LocalHttpServer.h"
#include "helpers/MessagePump.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#if JUCE_LINUX
#include "helpers/ChildProcessRun.h"

#include <dlfcn.h>
#include <netdb.h>
#endif

namespace
{
/** Threads of this process that run the update worker (JUCE names a pool's threads "Pool"),
    where the system lists a process's threads by name (Linux's /proc); elsewhere nothing. */
std::optional<int> updateWorkerThreads()
{
#if JUCE_LINUX
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        count += juce::File (task.path().string() + "/comm").loadFileAsString().trim() == "Pool";

    return count;
#else
    return std::nullopt;
#endif
}

double millisecondsTaken (const std::function<void()>& step)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    step();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

struct SlowServerCase
{
    const char* name;
    LocalHttpServer::Mode mode;
};

class SlowServer : public testing::TestWithParam<SlowServerCase>
{
};

TEST_P (SlowServer, WindowOpensAtOnceAndTheLastInstanceGoesWithinAHundredMilliseconds)
{
    LocalHttpServer server (LocalHttpServer::withBody ("2.6.0"), GetParam().mode);

    auto processor = std::make_unique<PluginAudioProcessor>();
    std::unique_ptr<PluginAudioProcessorEditor> editor;
    const auto opening = millisecondsTaken (
        [&] { editor = std::make_unique<PluginAudioProcessorEditor> (*processor, processor->parameters, server.address()); });
    EXPECT_LT (opening, 500.0);
    EXPECT_EQ (editor->getVersionText(), "Version 2.5.0 Win");

    // Let the request get under way: connected, waiting for or receiving the reply.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestsSeen() >= 1; }));
    pumpMessagesUntil ([] { return false; }, 300);
    if (const auto workers = updateWorkerThreads())
        ASSERT_EQ (*workers, 1);

    EXPECT_LT (millisecondsTaken ([&] { editor.reset(); }), 100.0) << "closing the window never waits";
    const auto unloading = millisecondsTaken ([&] { processor.reset(); });
    EXPECT_LT (unloading, 100.0) << "destroying the last instance took " << unloading << " ms";
    if (const auto workers = updateWorkerThreads())
        EXPECT_EQ (*workers, 0) << "the update worker is gone with the last instance";
}

INSTANTIATE_TEST_SUITE_P (Servers, SlowServer,
                          testing::Values (SlowServerCase { "NeverAnswers", LocalHttpServer::Mode::holdUntilReleased },
                                           SlowServerCase { "OneByteASecond", LocalHttpServer::Mode::trickle },
                                           SlowServerCase { "RedirectsToItself", LocalHttpServer::Mode::redirectToSelf }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VersionRequest, RedirectLoopEndsWithTheFallback)
{
    LocalHttpServer server (LocalHttpServer::withBody ("2.6.0"), LocalHttpServer::Mode::redirectToSelf);
    EXPECT_EQ (UpdateCheck::fetchVersionFrom (server.address()), UpdateCheck::fallbackVersion);
    EXPECT_GT (server.requestsSeen(), 1);
}

TEST (VersionRequest, CancelledFetchAnswersTheFallbackAtOnce)
{
    LocalHttpServer server (LocalHttpServer::withBody ("2.6.0"));
    VersionFetch fetch;
    fetch.cancel();
    EXPECT_EQ (fetch.run (server.address()), UpdateCheck::fallbackVersion);
    EXPECT_EQ (server.requestsSeen(), 0);
}

#if JUCE_LINUX
/** Name lookups of this host name take eight seconds (they end in "no such name"), as with a
    resolver that answers late; every other name is looked up as usual. The update tests'
    program exports this getaddrinfo, so libcurl's resolver threads call it. */
constexpr const char* slowLookupHost = "slow-lookup.vendrill.invalid";
std::atomic<int> slowLookupsStarted { 0 };
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto systemLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));

    if (node != nullptr && std::strcmp (node, slowLookupHost) == 0)
    {
        ++slowLookupsStarted;
        std::this_thread::sleep_for (std::chrono::seconds (8));
        return EAI_NONAME;
    }

    return systemLookup (node, service, hints, result);
}

namespace
{
TEST (VersionRequest, TheLastInstanceGoesAtOnceDuringASlowNameLookup)
{
    const auto startedBefore = slowLookupsStarted.load();
    auto processor = std::make_unique<PluginAudioProcessor>();
    auto editor = std::make_unique<PluginAudioProcessorEditor> (
        *processor, processor->parameters, juce::URL (juce::String ("http://") + slowLookupHost + "/vendrill/version.txt"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slowLookupsStarted > startedBefore; }));

    // libcurl's resolver thread is left to finish the lookup on its own (it runs only libcurl's
    // code, and libcurl stays loaded), so it is not counted here as the worker is elsewhere.
    editor.reset();
    const auto unloading = millisecondsTaken ([&] { processor.reset(); });
    EXPECT_LT (unloading, 100.0) << "destroying the last instance took " << unloading << " ms";
}

/** A certificate for 127.0.0.1 and https servers of the test's own, answering or redirecting. */
struct HttpsServers
{
    HttpsServers()
    {
        folder.getFile().createDirectory();
        const auto made = runChildProcess ({ "/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key().getFullPathName(),
                                             "-out", certificate().getFullPathName() });
        EXPECT_EQ (made.exitCode, 0) << made.output;
    }

    ~HttpsServers()
    {
        for (auto* server : servers)
            server->kill();
        folder.getFile().deleteRecursively();
    }

    juce::File certificate() const { return folder.getFile().getChildFile ("certificate.pem"); }
    juce::File key() const { return folder.getFile().getChildFile ("key.pem"); }

    /** Starts a server ("answer" TEXT or "redirect" ADDRESS) and returns its address. */
    juce::URL start (const juce::String& mode, const juce::String& value)
    {
        auto* server = servers.add (new juce::ChildProcess());
        const juce::StringArray command {
            "/usr/bin/python3", VENDRILL_HTTPS_TEST_SERVER, certificate().getFullPathName(), key().getFullPathName(), mode, value
        };
        if (! server->start (command, juce::ChildProcess::wantStdOut))
            return {};

        juce::String port;
        char byte = 0;
        while (server->readProcessOutput (&byte, 1) == 1 && byte != '\n')
            port += byte;

        return juce::URL ("https://127.0.0.1:" + port.trim() + "/vendrill/version.txt");
    }

    juce::TemporaryFile folder { "vendrill-https" };
    juce::OwnedArray<juce::ChildProcess> servers;
};

TEST (VersionRequest, HttpsIsFollowedOnlyToHttps)
{
    HttpsServers https;
    LocalHttpServer plain (LocalHttpServer::withBody ("9.9.9"));
    const auto answering = https.start ("answer", "2.6.0");
    const auto toHttps = https.start ("redirect", answering.toString (false));
    const auto toPlain = https.start ("redirect", plain.address().toString (false));

    EXPECT_EQ (VersionFetch (https.certificate()).run (answering), "2.6.0") << "the test's own https server is trusted";
    EXPECT_EQ (VersionFetch (https.certificate()).run (toHttps), "2.6.0");
    EXPECT_EQ (VersionFetch (https.certificate()).run (toPlain), UpdateCheck::fallbackVersion);
    EXPECT_EQ (plain.requestsSeen(), 0) << "nothing went out over plain http";
}
#endif
} // namespace
