#include "editor/PluginEditor.h"
#include "helpers/LocalHttpServer.h"
#include "helpers/MessagePump.h"
#include "helpers/VersionLine.h"
#include "update/SlowNameLookup.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <vector>

#if JUCE_LINUX
#include <csignal>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if JUCE_WINDOWS
#include <windows.h>

#include <wincrypt.h> // after windows.h, which it needs
#endif

namespace
{
/** The ids of this process's threads that run the update worker (named "Update check"), where
    the system lists a process's threads by name (Linux's /proc); elsewhere nothing. */
std::optional<std::vector<int>> updateWorkerThreadIds()
{
#if JUCE_LINUX
    std::vector<int> ids;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        if (juce::File (task.path().string() + "/comm").loadFileAsString().trim() == "Update check")
            ids.push_back (std::stoi (task.path().filename().string()));

    return ids;
#else
    return std::nullopt;
#endif
}

#if JUCE_LINUX
/** How many threads this process runs, as Linux's /proc lists them. Counts a thread from its
    start, before it names itself. */
int threadsOfThisProcess()
{
    const auto tasks = std::filesystem::directory_iterator ("/proc/self/task");
    return (int) std::distance (std::filesystem::begin (tasks), std::filesystem::end (tasks));
}
#endif

std::optional<int> updateWorkerThreads()
{
    if (const auto ids = updateWorkerThreadIds())
        return (int) ids->size();

    return std::nullopt;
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
    EXPECT_EQ (editor->getVersionText(), expectedVersionLine);

    // Let the request get under way: connected, waiting for or receiving the reply.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestsSeen() >= 1; }));
    pumpMessagesUntil ([] { return false; }, 300);
    if (const auto workers = updateWorkerThreads())
    {
        ASSERT_EQ (*workers, 1);
    }

    EXPECT_LT (millisecondsTaken ([&] { editor.reset(); }), 100.0) << "closing the window never waits";
    const auto unloading = millisecondsTaken ([&] { processor.reset(); });
    EXPECT_LT (unloading, 100.0) << "destroying the last instance took " << unloading << " ms";
    if (const auto workers = updateWorkerThreads())
    {
        EXPECT_EQ (*workers, 0) << "the update worker is gone with the last instance";
    }
}

INSTANTIATE_TEST_SUITE_P (Servers, SlowServer,
                          testing::Values (SlowServerCase { "NeverAnswers", LocalHttpServer::Mode::holdUntilReleased },
                                           SlowServerCase { "OneByteASecond", LocalHttpServer::Mode::trickle },
                                           SlowServerCase { "RedirectsToItself", LocalHttpServer::Mode::redirectToSelf }),
                          [] (const auto& test) { return std::string (test.param.name); });

#if JUCE_LINUX
/** Holds one thread of this process still for a while, as a loaded machine can keep a thread
    that is ready to run off the processor: a signal sent to that thread alone runs a handler
    that spins for the time given from the moment it starts, touching none of the thread's own
    data. */
class ThreadStall
{
public:
    ThreadStall (int threadId, int milliseconds)
    {
        struct sigaction action = {};
        action.sa_handler = spin;
        sigemptyset (&action.sa_mask);
        sigaction (SIGUSR2, &action, &previous);

        holding = false;
        duration = milliseconds * 1000000LL;
        started = syscall (SYS_tgkill, getpid(), threadId, SIGUSR2) == 0 && waitUntilHolding();
    }

    ~ThreadStall()
    {
        while (holding)
            juce::Thread::sleep (1);

        // A signal not seen to arrive may still be on its way: ignored, it cannot end the process.
        if (started)
            sigaction (SIGUSR2, &previous, nullptr);
        else
            signal (SIGUSR2, SIG_IGN);
    }

    bool isHolding() const { return started; }

    /** Whether the held thread is still held. */
    static bool stillHolding() { return holding; }

private:
    static long long monotonicNanoseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    static void spin (int)
    {
        const auto end = monotonicNanoseconds() + duration;
        holding = true;

        while (monotonicNanoseconds() < end)
        {
        }

        holding = false;
    }

    /** Gives a loaded machine ten seconds to deliver the signal. */
    static bool waitUntilHolding()
    {
        const auto giveUp = monotonicNanoseconds() + 10000 * 1000000LL;

        while (! holding && monotonicNanoseconds() < giveUp)
            juce::Thread::sleep (1);

        return holding;
    }

    static inline std::atomic<bool> holding { false };
    static inline std::atomic<long long> duration { 0 };
    struct sigaction previous = {};
    bool started = false;
};
#endif

struct HeldWorkerCase
{
    const char* name;
    LocalHttpServer::Mode mode;
};

class VersionRequestHeldUp : public testing::TestWithParam<HeldWorkerCase>
{
};

/** Under heavy load the worker may get no processor for longer than any time-out: the last
    instance must then wait for it, never kill it nor let it run on alone (a worker that outlives
    the last instance crashes the host that unloads the plug-in). Held while it waits for the
    next request, and while a request is under way. */
TEST_P (VersionRequestHeldUp, TheLastInstanceWaitsForAWorkerHeldUpByALoadedMachine)
{
#if JUCE_LINUX
    LocalHttpServer server (LocalHttpServer::withBody ("2.6.0"), GetParam().mode);

    // The first instance also starts JUCE's timer thread, shared by the process and kept.
    std::make_unique<PluginAudioProcessor>().reset();
    pumpMessagesUntil ([] { return false; }, 100);
    const auto threadsBefore = threadsOfThisProcess();
    auto processor = std::make_unique<PluginAudioProcessor>();
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (threadsOfThisProcess(), threadsBefore) << "an instance without a window starts no thread";
    EXPECT_EQ (updateWorkerThreads(), 0) << "an instance without a window starts no worker";

    auto editor = std::make_unique<PluginAudioProcessorEditor> (*processor, processor->parameters, server.address());
    if (GetParam().mode == LocalHttpServer::Mode::answer)
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getVersionText() == "New version available 2.6.0"; }));
    else
        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestsSeen() >= 1; }));

    const auto workers = updateWorkerThreadIds();
    ASSERT_EQ (workers->size(), 1u);

    // Longer than the half second after which a juce::ThreadPool kills a thread it waits for.
    const ThreadStall stall (workers->front(), 1000);
    ASSERT_TRUE (stall.isHolding());

    editor.reset();
    processor.reset();
    EXPECT_FALSE (ThreadStall::stillHolding()) << "the last instance went while its worker was still held up";
    EXPECT_EQ (updateWorkerThreads(), 0) << "the update worker is gone with the last instance";
#else
    GTEST_SKIP() << "holds a thread with a signal sent to it alone, which Linux offers";
#endif
}

INSTANTIATE_TEST_SUITE_P (Workers, VersionRequestHeldUp,
                          testing::Values (HeldWorkerCase { "WaitingForARequest", LocalHttpServer::Mode::answer },
                                           HeldWorkerCase { "FetchingFromAServerThatNeverAnswers",
                                                            LocalHttpServer::Mode::holdUntilReleased }),
                          [] (const auto& test) { return std::string (test.param.name); });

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

/** A file that the tests' Linux side names: under wine, Linux's root is drive Z:. */
juce::File linuxFile (const juce::String& path)
{
#if JUCE_WINDOWS
    return juce::File ("Z:" + path);
#else
    return juce::File (path);
#endif
}

/** The slow name lookups started so far, as SlowNameLookup logs them. On Linux the log is a
    file of this test's own; under wine, update_tests_under_wine.sh preloads the lookup into
    wine and names the log. */
class SlowLookupLog
{
public:
    SlowLookupLog()
    {
#if JUCE_LINUX
        // Each test runs in a process of its own, set here before any thread starts.
        if (std::getenv (SlowNameLookup::logVariable) == nullptr)
            setenv (SlowNameLookup::logVariable, ownLog.getFile().getFullPathName().toRawUTF8(), 1);
#endif
        if (const auto* path = std::getenv (SlowNameLookup::logVariable))
            log = linuxFile (path);
    }

    bool isAvailable() const { return log != juce::File(); }

    int started() const
    {
        const auto text = log.loadFileAsString();
        return text.length() - text.removeCharacters ("\n").length();
    }

private:
#if JUCE_LINUX
    juce::TemporaryFile ownLog;
#endif
    juce::File log;
};

TEST (VersionRequest, TheLastInstanceGoesAtOnceDuringASlowNameLookup)
{
    const SlowLookupLog lookups;
    if (! lookups.isAvailable())
        GTEST_SKIP() << "needs the slow name lookup that update_tests_under_wine.sh preloads into wine";

    const auto startedBefore = lookups.started();
    auto processor = std::make_unique<PluginAudioProcessor>();
    auto editor = std::make_unique<PluginAudioProcessorEditor> (
        *processor, processor->parameters, juce::URL (juce::String ("http://") + SlowNameLookup::host + "/vendrill/version.txt"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lookups.started() > startedBefore; }));

    // The resolver is left to finish the lookup on its own (libcurl's thread runs only libcurl's
    // code, WinINet's only WinINet's, and both stay loaded), so it is not counted here as the
    // worker is elsewhere.
    editor.reset();
    const auto unloading = millisecondsTaken ([&] { processor.reset(); });
    EXPECT_LT (unloading, 100.0) << "destroying the last instance took " << unloading << " ms";
}

/** The tests' https server (https_test_server.py) and the certificate it made for 127.0.0.1,
    trusted by this process's requests. On Linux the test starts the server and hands the
    certificate to the fetch. Under wine, which cannot start or stop a Linux program for a test
    (it runs one but keeps no handle on it), update_tests_under_wine.sh starts the server and
    names its port and folder in VENDRILL_HTTPS_TEST_PORT and VENDRILL_HTTPS_TEST_FOLDER; the
    certificate is then trusted in the wine prefix's root store while the test runs. */
class HttpsTestServer
{
public:
    HttpsTestServer()
    {
#if JUCE_WINDOWS
        port = juce::SystemStats::getEnvironmentVariable ("VENDRILL_HTTPS_TEST_PORT", {});
        folder = linuxFile (juce::SystemStats::getEnvironmentVariable ("VENDRILL_HTTPS_TEST_FOLDER", {}));

        if (port.isNotEmpty())
            setTrusted (true);
#else
        temporaryFolder.getFile().createDirectory();
        folder = temporaryFolder.getFile();

        if (server.start ({ "/usr/bin/python3", VENDRILL_HTTPS_TEST_SERVER, folder.getFullPathName() }, juce::ChildProcess::wantStdOut))
        {
            char byte = 0;
            while (server.readProcessOutput (&byte, 1) == 1 && byte != '\n')
                port += byte;
        }
#endif
    }

    ~HttpsTestServer()
    {
#if JUCE_WINDOWS
        if (port.isNotEmpty())
            setTrusted (false);
#else
        server.kill();
        temporaryFolder.getFile().deleteRecursively();
#endif
    }

    bool isRunning() const { return port.trim().isNotEmpty(); }
    juce::File certificate() const { return folder.getChildFile ("certificate.pem"); }

    juce::URL answering (const juce::String& text) const { return address ("answer/" + juce::URL::addEscapeChars (text, true)); }

    juce::URL redirectingTo (const juce::URL& target) const
    {
        return address ("redirect/" + juce::URL::addEscapeChars (target.toString (false), true));
    }

private:
    juce::URL address (const juce::String& path) const { return juce::URL ("https://127.0.0.1:" + port.trim() + "/" + path); }

    juce::String port;
    juce::File folder;

#if JUCE_WINDOWS
    /** Adds the certificate to the machine's trusted roots, or takes it out again. Each change is
        written through to the wine prefix's registry as its store closes: that is where WinINet
        looks for the roots it trusts. */
    void setTrusted (bool trusted)
    {
        const auto pem = certificate().loadFileAsString();
        DWORD size = 0;
        if (! CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            return;

        juce::HeapBlock<BYTE> der (size);
        if (! CryptStringToBinaryA (pem.toRawUTF8(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr))
            return;

        const auto store = CertOpenStore (CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        if (store == nullptr)
            return;

        if (trusted)
        {
            CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        }
        else if (const auto certificateContext = CertCreateCertificateContext (X509_ASN_ENCODING, der, size))
        {
            if (const auto found =
                    CertFindCertificateInStore (store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificateContext, nullptr))
                CertDeleteCertificateFromStore (found);

            CertFreeCertificateContext (certificateContext);
        }

        CertCloseStore (store, 0);
    }
#else
    juce::TemporaryFile temporaryFolder { "vendrill-https" };
    juce::ChildProcess server;
#endif
};

TEST (VersionRequest, HttpsIsFollowedOnlyToHttps)
{
    HttpsTestServer https;
#if JUCE_WINDOWS
    if (! https.isRunning())
        GTEST_SKIP() << "needs the https server that update_tests_under_wine.sh starts";
#endif
    ASSERT_TRUE (https.isRunning());

    LocalHttpServer plain (LocalHttpServer::withBody ("9.9.9"));
    const auto answering = https.answering ("2.6.0");

    EXPECT_EQ (VersionFetch (https.certificate()).run (answering), "2.6.0") << "the test's own https server is trusted";
    EXPECT_EQ (VersionFetch (https.certificate()).run (https.redirectingTo (answering)), "2.6.0");
    EXPECT_EQ (VersionFetch (https.certificate()).run (https.redirectingTo (plain.address())), UpdateCheck::fallbackVersion);
    EXPECT_EQ (plain.requestsSeen(), 0) << "nothing went out over plain http";
}
} // namespace
