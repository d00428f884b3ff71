#include "update/UpdateCheck.h"
#include "helpers/EditorFixture.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using UpdateCheck::fetchVersionFrom;

TEST (VersionComparison, ReadsDigitsWithoutDotsAsOneNumber)
{
    const std::pair<const char*, int> cases[] { { "2.5.0", 250 },
                                                { "2.10.0", 2100 },
                                                { "3.0", 30 },
                                                { "2.6.0\n", 260 },
                                                { "", 0 },
                                                { "abc", 0 },
                                                { "  2.5.1", 251 },
                                                { "-3", -3 },
                                                { "+2.6", 26 },
                                                { "2.6.0 beta 7", 260 },
                                                { "2147483647", 2147483647 },
                                                { "2147483648", 0 },
                                                { "99999999999999999999", 0 } };

    for (auto [text, number] : cases)
        EXPECT_EQ (UpdateCheck::versionNumber (text), number) << '"' << text << '"';
}

TEST (VersionComparison, OnlyAHigherNumberCountsAsNewer)
{
    const std::pair<const char*, bool> cases[] { { "2.5.0", false }, { "2.6.0", true },      { "2.5.1", true },
                                                 { "2.10.0", true }, { "3.0", false },       { "1.0.0", false },
                                                 { "", false },      { "Not Found", false }, { "99999999999", false } };

    for (auto [published, newer] : cases)
        EXPECT_EQ (UpdateCheck::isNewer (published, "2.5.0"), newer) << '"' << published << '"';
}

TEST (VersionRequest, AddressIsTheMakersHttpsVersionFile)
{
    const auto address = UpdateCheck::latestVersionAddress();
    EXPECT_EQ (address.getScheme(), "https");
    EXPECT_EQ (address.getDomain(), VENDRILL_MAKER_DOMAIN);
    EXPECT_EQ (address.getSubPath(), "vendrill/version.txt");
}

struct ReplyCase
{
    const char* name;
    juce::MemoryBlock response;
    juce::String expected;
};

juce::MemoryBlock bytes (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

/** A reply whose body is not valid UTF-8: a version followed by stray bytes. */
juce::MemoryBlock notUtf8Reply()
{
    auto reply = bytes ("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n2.6");
    for (auto byte : { 0xff, 0xfe, 0xe3 })
        reply.append (&byte, 1);
    return reply;
}

class VersionReply : public testing::TestWithParam<ReplyCase>
{
};

TEST_P (VersionReply, IsReadAsTheServerSentIt)
{
    LocalHttpServer server (GetParam().response);
    EXPECT_EQ (fetchVersionFrom (server.address()), GetParam().expected);
    EXPECT_EQ (server.requestsSeen(), 1);
}

juce::String chunked (const juce::String& body)
{
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + juce::String::toHexString ((int) body.length()) +
           "\r\n" + body + "\r\n0\r\n\r\n";
}

const juce::String oversized (juce::String::repeatedString ("9", 40000));

INSTANTIATE_TEST_SUITE_P (
    Replies, VersionReply,
    testing::Values (ReplyCase { "Plain", bytes (LocalHttpServer::withBody ("2.6.0")), "2.6.0" },
                     ReplyCase { "LineBreakKept", bytes (LocalHttpServer::withBody ("2.6.0\n")), "2.6.0\n" },
                     ReplyCase { "ChunkedWithoutLength", bytes (chunked ("2.7.1")), "2.7.1" },
                     ReplyCase { "StatedLengthAboveBuffer", bytes (LocalHttpServer::withBody (oversized)), UpdateCheck::fallbackVersion },
                     ReplyCase { "ErrorStatusBody", bytes (LocalHttpServer::withBody ("Not Found", 404)), "Not Found" },
                     ReplyCase { "Empty", bytes (LocalHttpServer::withBody ("")), "" },
                     ReplyCase { "NotUtf8", notUtf8Reply(), UpdateCheck::fallbackVersion }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (VersionRequest, RefusedConnectionGivesTheFallback)
{
    juce::URL address;
    {
        LocalHttpServer closed (LocalHttpServer::withBody ("9.9.9"));
        address = closed.address();
    }
    EXPECT_EQ (fetchVersionFrom (address), UpdateCheck::fallbackVersion);
}

class UpdateNotice : public testing::TestWithParam<std::pair<const char*, const char*>>
{
};

TEST_P (UpdateNotice, ReplacesTheVersionLineOnlyForANewerVersion)
{
    const auto [published, shown] = GetParam();
    EditorFixture fixture (LocalHttpServer::withBody (published));
    auto& editor = fixture.open();

    // The window is built before the reply arrives.
    EXPECT_EQ (editor.getVersionText(), "Version 2.5.0 Win");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.server.requestsSeen() == 1; }));
    pumpMessagesUntil ([&] { return editor.getVersionText() != "Version 2.5.0 Win"; }, 2000);
    EXPECT_EQ (editor.getVersionText(), juce::String (shown));
}

INSTANTIATE_TEST_SUITE_P (Published, UpdateNotice,
                          testing::Values (std::pair { "2.5.0", "Version 2.5.0 Win" }, std::pair { "2.6.0", "New version available 2.6.0" },
                                           std::pair { "2.6.0\n", "New version available 2.6.0\n" },
                                           std::pair { "3.0", "Version 2.5.0 Win" },
                                           std::pair { "2.10.0", "New version available 2.10.0" }),
                          [] (const auto& info)
                          {
                              // "2.6.0\n" becomes "Version2_6_0_LineBreak".
                              return "Version" + juce::String (info.param.first).trim().replace (".", "_").toStdString() +
                                     (juce::String (info.param.first).endsWith ("\n") ? "_LineBreak" : "");
                          });

TEST (UpdateNotice, WindowOpensBeforeTheReplyAndIgnoresRepliesAfterClosing)
{
    EditorFixture fixture (LocalHttpServer::withBody ("2.6.0"), LocalHttpServer::Mode::holdUntilReleased);

    // The server holds the first request: had the window waited for it, the request would
    // have timed out and no notice could ever appear.
    auto closedEarly = fixture.makeEditor();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.server.requestsSeen() == 1; }));
    EXPECT_EQ (closedEarly->getVersionText(), "Version 2.5.0 Win");
    closedEarly.reset();

    // Requests are answered in order, so once the second window shows the notice, the first
    // window's reply has been delivered too, and ignored.
    auto& editor = fixture.open();
    fixture.server.release();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.getVersionText() == "New version available 2.6.0"; }));
    EXPECT_EQ (fixture.server.requestsSeen(), 2);
}
} // namespace
