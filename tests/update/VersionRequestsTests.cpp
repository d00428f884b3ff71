#include "editor/PluginEditor.h"
#include "helpers/LocalHttpServer.h"
#include "helpers/MessagePump.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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
} // namespace
