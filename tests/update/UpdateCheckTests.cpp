/*
 * Follows a published version from the text of an HTTP reply to the line the editor shows. The
 * first tests need no server: they feed strings to the parser and the comparison, and check the
 * request's address. The reply tests fetch from a `LocalHttpServer` that sends prepared bytes, and
 * compare the returned text. The window tests open an editor against such a server and pump
 * messages on the test's own thread, because the version line changes only while messages are
 * dispatched.
 */
#include "helpers/EditorFixture.h"
#include "helpers/MessagePump.h"
#include "helpers/VersionLine.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
using UpdateCheck::fetchVersionFrom;

// Whitespace around the number is accepted, but anything else beside the digits and dots rejects
// the whole text, so an error page that begins with a number is not taken for a version. One to
// four parts are allowed, each of which must fit an int: 2147483648 is one above the largest and
// gives nullopt.
TEST (VersionComparison, ReadsOnlyDottedWholeNumbers)
{
    using Parts = std::vector<int>;
    const std::pair<const char*, std::optional<Parts>> cases[] {
        { "2.5.0", Parts { 2, 5, 0 } },
        { "2.10.0", Parts { 2, 10, 0 } },
        { "3.0", Parts { 3, 0 } },
        { "2.6.0\n", Parts { 2, 6, 0 } },
        { "  2.5.1", Parts { 2, 5, 1 } },
        { "7", Parts { 7 } },
        { "1.2.3.4", Parts { 1, 2, 3, 4 } },
        { "999999999.0", Parts { 999999999, 0 } },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "-3", std::nullopt },
        { "+2.6", std::nullopt },
        { "2.6.0 beta 7", std::nullopt },
        { "2..5", std::nullopt },
        { "2.5.", std::nullopt },
        { ".2.5", std::nullopt },
        { "1.2.3.4.5", std::nullopt },
        { "2147483648", std::nullopt },
        { "99999999999", std::nullopt },
        { "502 Bad Gateway", std::nullopt },
        { "2.6.0abc", std::nullopt },
        { "2,6", std::nullopt },
    };

    for (const auto& [text, parts] : cases)
        EXPECT_EQ (UpdateCheck::versionParts (text), parts) << '"' << text << '"';
}

TEST (VersionComparison, ComparesPartByPart)
{
    const std::pair<const char*, bool> cases[] {
        { "2.5.0", false },    { "2.6.0", true },      { "2.5.1", true },        { "2.10.0", true },
        { "3.0", true },       { "2.6", true },        { "2.5", false },         { "2.5.0.0", false },
        { "2.5.0.1", true },   { "2.4.99", false },    { "10", true },           { "1.0.0", false },
        { "", false },         { "Not Found", false }, { "99999999999", false }, { "502 Bad Gateway", false },
        { "9.9.9 <b>", false }
    };

    for (auto [published, newer] : cases)
        EXPECT_EQ (UpdateCheck::isNewer (published, "2.5.0"), newer) << '"' << published << '"';

    // A strictly rising sequence: each is newer than all before it and none after it.
    const char* rising[] { "2.5.0", "2.5.1", "2.6", "2.10", "3.0", "3.0.1", "10.0" };
    // All 49 ordered pairs are tried, including each version against itself, where `j > i` is
    // false and equal versions must not count as newer.
    for (size_t i = 0; i < std::size (rising); ++i)
        for (size_t j = 0; j < std::size (rising); ++j)
            EXPECT_EQ (UpdateCheck::isNewer (rising[j], rising[i]), j > i) << rising[j] << " against " << rising[i];
}

TEST (VersionRequest, AddressIsTheMakersHttpsVersionFile)
{
    const auto address = UpdateCheck::latestVersionAddress();
    EXPECT_EQ (address.getScheme(), "https");
    EXPECT_EQ (address.getDomain(), VENDRILL_MAKER_DOMAIN);
    EXPECT_EQ (address.getSubPath(), "vendrill/version.txt");
}

// One row of the reply table: the raw bytes the server sends, headers included, and the text the
// fetch must return for them.
struct ReplyCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    juce::MemoryBlock response;
    juce::String expected;
};

juce::MemoryBlock bytes (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

/** A reply whose body is not valid UTF-8: a version followed by stray bytes. */
juce::MemoryBlock notUtf8Reply()
{
    // The stated length of 6 covers the three characters of "2.6" and the three bytes appended
    // below; change them together.
    auto reply = bytes ("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n2.6");
    // `byte` is an int here, and appending one byte from its address takes the low byte on a
    // little-endian machine.
    for (auto byte : { 0xff, 0xfe, 0xe3 })
        reply.append (&byte, 1);
    return reply;
}

/** A reply whose body is these bytes, zero bytes included. */
juce::MemoryBlock replyOfBytes (std::initializer_list<unsigned char> body)
{
    auto reply = bytes ("HTTP/1.1 200 OK\r\nContent-Length: " + juce::String ((int) body.size()) + "\r\nConnection: close\r\n\r\n");
    // The body is appended as raw memory because a juce::String would end at the first zero byte.
    reply.append (body.begin(), body.size());
    return reply;
}

class VersionReply : public testing::TestWithParam<ReplyCase>
{
};

// The fetch returns the body untrimmed, line break included; dropping whitespace is left to the
// parser. The request count shows that one fetch makes one request, even when the reply is
// refused.
TEST_P (VersionReply, IsReadAsTheServerSentIt)
{
    LocalHttpServer server (GetParam().response);
    EXPECT_EQ (fetchVersionFrom (server.address()), GetParam().expected);
    EXPECT_EQ (server.requestsSeen(), 1);
}

juce::String chunked (const juce::String& body)
{
    // The chunk size is written in hexadecimal and counts characters, which equals the byte count
    // only for ASCII bodies. For "2.7.1" the body sent is "5", the text, then the closing chunk of
    // size 0.
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + juce::String::toHexString ((int) body.length()) +
           "\r\n" + body + "\r\n0\r\n\r\n";
}

const juce::String oversized (juce::String::repeatedString ("9", 40000));

// Statuses 199 and 302 lie outside the 200 range and give the fallback even with a well-formed
// version as body, while 203 is accepted. The zero-byte rows matter because a reader stopping at
// the first zero would turn "3.0", zero, "xy" into a believable 3.0.
INSTANTIATE_TEST_SUITE_P (
    Replies, VersionReply,
    testing::Values (
        ReplyCase { "Plain", bytes (LocalHttpServer::withBody ("2.6.0")), "2.6.0" },
        ReplyCase { "LineBreakKept", bytes (LocalHttpServer::withBody ("2.6.0\n")), "2.6.0\n" },
        ReplyCase { "ChunkedWithoutLength", bytes (chunked ("2.7.1")), "2.7.1" },
        ReplyCase { "StatedLengthAboveBuffer", bytes (LocalHttpServer::withBody (oversized)), UpdateCheck::fallbackVersion },
        ReplyCase { "NotFound", bytes (LocalHttpServer::withBody ("Not Found", 404)), UpdateCheck::fallbackVersion },
        ReplyCase { "BadGateway", bytes (LocalHttpServer::withBody ("502 Bad Gateway", 502)), UpdateCheck::fallbackVersion },
        ReplyCase { "ServerErrorWithAVersion", bytes (LocalHttpServer::withBody ("9.9.9", 500)), UpdateCheck::fallbackVersion },
        ReplyCase { "RedirectWithoutLocation", bytes (LocalHttpServer::withBody ("9.9.9", 302)), UpdateCheck::fallbackVersion },
        ReplyCase { "InformationalStatus", bytes (LocalHttpServer::withBody ("9.9.9", 199)), UpdateCheck::fallbackVersion },
        ReplyCase { "AnyTwoHundred", bytes (LocalHttpServer::withBody ("2.6.1", 203)), "2.6.1" },
        ReplyCase { "Empty", bytes (LocalHttpServer::withBody ("")), "" },
        ReplyCase { "NotUtf8", notUtf8Reply(), UpdateCheck::fallbackVersion },
        ReplyCase { "ZeroByteAfterAVersion", replyOfBytes ({ '3', '.', '0', 0, 'x', 'y' }), UpdateCheck::fallbackVersion },
        ReplyCase { "ZeroByteLast", replyOfBytes ({ '3', '.', '0', 0 }), UpdateCheck::fallbackVersion },
        ReplyCase { "ZeroByteFirst", replyOfBytes ({ 0, '3', '.', '0' }), UpdateCheck::fallbackVersion },
        ReplyCase { "Utf16LittleEndian", replyOfBytes ({ 0xff, 0xfe, '3', 0, '.', 0, '0', 0 }), UpdateCheck::fallbackVersion },
        ReplyCase { "Utf16LittleEndianWithoutMark", replyOfBytes ({ '3', 0, '.', 0, '0', 0 }), UpdateCheck::fallbackVersion },
        ReplyCase { "Utf16BigEndian", replyOfBytes ({ 0xfe, 0xff, 0, '3', 0, '.', 0, '0' }), UpdateCheck::fallbackVersion }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (VersionRequest, RefusedConnectionGivesTheFallback)
{
    juce::URL address;
    {
        // Destroyed at the end of this block, leaving an address where nothing listens. Had the
        // server still answered, the result would be 9.9.9.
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
    EXPECT_EQ (editor.getVersionText(), expectedVersionLine);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.server.requestsSeen() == 1; }));
    // The result is ignored on purpose: rows that expect no notice never meet the condition and
    // use up the whole wait, and the check below decides either way.
    pumpMessagesUntil ([&] { return editor.getVersionText() != expectedVersionLine; }, 2000);
    EXPECT_EQ (editor.getVersionText(), juce::String (shown));
}

// These rows hold while the built version is at least 2.5.0 and below 2.6.0, so raising the
// version means revising them. The "_LineBreak" suffix keeps the two 2.6.0 rows from sharing a
// name.
INSTANTIATE_TEST_SUITE_P (Published, UpdateNotice,
                          testing::Values (std::pair { "2.5.0", expectedVersionLine }, std::pair { "2.6.0", "New version available 2.6.0" },
                                           std::pair { "2.6.0\n", "New version available 2.6.0" },
                                           std::pair { "3.0", "New version available 3.0" }, std::pair { "2.4.9", expectedVersionLine },
                                           std::pair { "2.10.0", "New version available 2.10.0" }),
                          [] (const auto& test)
                          {
                              // "2.6.0\n" becomes "Version2_6_0_LineBreak".
                              return "Version" + juce::String (test.param.first).trim().replace (".", "_").toStdString() +
                                     (juce::String (test.param.first).endsWith ("\n") ? "_LineBreak" : "");
                          });

TEST (UpdateNotice, AnErrorPageIsNoNotice)
{
    EditorFixture fixture (LocalHttpServer::withBody ("502 Bad Gateway", 502));
    auto& editor = fixture.open();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.server.requestsSeen() == 1; }));
    // An absent notice cannot be waited for, so the condition is always false and messages are
    // pumped for the full time, giving a wrong notice the chance to appear.
    pumpMessagesUntil ([] { return false; }, 500);
    EXPECT_EQ (editor.getVersionText(), expectedVersionLine);
}

TEST (UpdateNotice, WindowOpensBeforeTheReplyAndIgnoresRepliesAfterClosing)
{
    EditorFixture fixture (LocalHttpServer::withBody ("2.6.0"), LocalHttpServer::Mode::holdUntilReleased);

    // The server holds the first request: had the window waited for it, the request would
    // have timed out and no notice could ever appear.
    auto closedEarly = fixture.makeEditor();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fixture.server.requestsSeen() == 1; }));
    EXPECT_EQ (closedEarly->getVersionText(), expectedVersionLine);
    // The window goes while its request is still held, so its reply can only arrive after it is
    // destroyed.
    closedEarly.reset();

    // Requests are answered in order, so once the second window shows the notice, the first
    // window's reply has been delivered too, and ignored.
    auto& editor = fixture.open();
    fixture.server.release();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return editor.getVersionText() == "New version available 2.6.0"; }));
    EXPECT_EQ (fixture.server.requestsSeen(), 2);
}
} // namespace
