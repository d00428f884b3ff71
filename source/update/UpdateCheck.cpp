#include "UpdateCheck.h"
#include "VersionFetch.h"

#include <algorithm>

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
    // past the end of it: such a reply counts as a failed request.
    if (! juce::CharPointer_UTF8::isValidString (reply, received))
        return fallbackVersion;

    return juce::String::fromUTF8 (reply, received);
}

juce::String fetchLatestVersion() { return fetchVersionFrom (latestVersionAddress()); }

std::optional<std::vector<int>> versionParts (const juce::String& versionText)
{
    constexpr size_t maxParts = 4;
    constexpr int maxDigits = 9;
    std::vector<int> numbers;
    auto rest = versionText.trim();

    for (;;)
    {
        const auto part = rest.upToFirstOccurrenceOf (".", false, false);

        if (part.isEmpty() || part.length() > maxDigits || ! part.containsOnly ("0123456789") || numbers.size() == maxParts)
            return std::nullopt;

        numbers.push_back (part.getIntValue());

        if (part.length() == rest.length())
            return numbers;

        rest = rest.substring (part.length() + 1);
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
