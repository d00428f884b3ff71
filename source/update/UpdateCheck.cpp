#include "UpdateCheck.h"
#include "VersionFetch.h"

#include <limits>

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

int versionNumber (const juce::String& versionText)
{
    const auto digits = versionText.replace (".", "");
    auto text = digits.getCharPointer();

    while (text.isWhitespace())
        ++text;

    const auto negative = *text == '-';

    if (*text == '-' || *text == '+')
        ++text;

    juce::int64 value = 0;

    for (; text.isDigit(); ++text)
    {
        value = value * 10 + (*text - '0');

        if (value > std::numeric_limits<int>::max())
            return 0;
    }

    return (int) (negative ? -value : value);
}

bool isNewer (const juce::String& publishedVersion, const juce::String& runningVersion)
{
    return versionNumber (runningVersion) < versionNumber (publishedVersion);
}
} // namespace UpdateCheck
