#include "UpdateCheck.h"
#include "VersionFetch.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace UpdateCheck
{
juce::URL latestVersionAddress() { return juce::URL (juce::String ("https://") + VENDRILL_MAKER_DOMAIN + "/vendrill/version.txt"); }

juce::String fetchVersionFrom (const juce::URL& address)
{
    VersionFetch fetch;
    return fetch.run (address);
}

juce::String readVersionReply (juce::InputStream& stream, juce::int64 statedLength, const std::function<bool()>& streamFailed)
{
    juce::HeapBlock<char> reply (replyCapacity);
    int received = 0;

    while (received < replyCapacity)
    {
        auto wanted = replyCapacity - received;

        if (statedLength >= 0)
            wanted = (int) juce::jmin ((juce::int64) wanted, statedLength - received);

        if (wanted <= 0)
            break;

        const auto read = stream.read (reply + received, wanted);

        if (streamFailed())
            return fallbackVersion;

        if (read <= 0)
            break;

        received += read;
    }

    if (statedLength > 0 && received < statedLength)
        return fallbackVersion;

    // Text that is not valid UTF-8 cannot name a version, and JUCE's string functions may read
    // past the end of it: such a reply counts as a failed request. So does one holding a zero
    // byte (UTF-16 text, "3.0\0" and anything after it): JUCE's check and its strings stop
    // there, and would announce what came before it.
    if (std::memchr (reply.get(), 0, (size_t) received) != nullptr || ! juce::CharPointer_UTF8::isValidString (reply, received))
        return fallbackVersion;

    return juce::String::fromUTF8 (reply, received);
}

juce::String fetchLatestVersion() { return fetchVersionFrom (latestVersionAddress()); }

std::optional<std::vector<int>> versionParts (const juce::String& versionText)
{
    // Read from the raw bytes: a reply is outside input, and JUCE's string functions do not all
    // agree on every byte sequence its UTF-8 check lets through (overlong forms).
    const std::string text = versionText.toStdString();
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    size_t begin = 0, end = text.size();
    while (begin < end && isSpace (text[begin]))
        ++begin;
    while (end > begin && isSpace (text[end - 1]))
        --end;

    constexpr size_t maxParts = 4, maxDigits = 9;
    std::vector<int> numbers;
    size_t position = begin;

    for (;;)
    {
        int value = 0;
        size_t digits = 0;

        for (; position < end && text[position] >= '0' && text[position] <= '9'; ++position, ++digits)
            value = digits < maxDigits ? value * 10 + (text[position] - '0') : value;

        if (digits == 0 || digits > maxDigits || numbers.size() == maxParts)
            return std::nullopt;

        numbers.push_back (value);

        if (position == end)
            return numbers;

        if (text[position] != '.')
            return std::nullopt;

        ++position;
    }
}

bool isNewer (const juce::String& publishedVersion, const juce::String& runningVersion)
{
    auto published = versionParts (publishedVersion), running = versionParts (runningVersion);

    if (! published.has_value() || ! running.has_value())
        return false;

    const auto length = std::max (published->size(), running->size());
    published->resize (length, 0);
    running->resize (length, 0);
    return *running < *published;
}
} // namespace UpdateCheck
