// The version request on Windows, through JUCE's WebInputStream, which uses WinINet there.
// cancel() closes the WinINet handles under a blocked connect or read, which ends it at once.
// Redirects are followed here rather than by JUCE (which would follow one to ftp:, and hands
// back a redirect to the same address as if it were the reply): up to five, http and https only.

#include "VersionFetch.h"
#include "UpdateCheck.h"

namespace
{
/** Long enough for a slow link, short enough that a silent server never keeps a worker busy. */
constexpr int connectionTimeoutMs = 4000;

constexpr int maxRedirects = 5;

/** Only the web's own schemes: the address never points the request at anything else. */
bool isWebAddress (const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    return scheme == "http" || scheme == "https";
}
} // namespace

namespace
{
bool isRedirect (int statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

/** Where a redirect points, resolved against the address that gave it. */
juce::URL redirectTarget (const juce::URL& from, const juce::String& location)
{
    if (location.contains ("://"))
        return juce::URL (location);

    if (location.startsWithChar ('/'))
        return from.withNewSubPath (location.substring (1));

    return juce::URL (from.toString (false).upToLastOccurrenceOf ("/", true, false) + location);
}
} // namespace

juce::String VersionFetch::run (const juce::URL& requested)
{
    auto address = requested;

    for (int redirects = 0; redirects <= maxRedirects && ! cancelled && isWebAddress (address); ++redirects)
    {
        juce::WebInputStream stream (address, true);
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

        {
            const std::scoped_lock lock (transferLock);
            transfer = &stream;
        }

        const auto connected = ! cancelled && stream.connect (nullptr);
        const auto redirected = connected && isRedirect (stream.getStatusCode());
        const auto reply = connected && ! redirected
                               ? UpdateCheck::readVersionReply (stream, stream.getTotalLength(), [&] { return stream.isError() || cancelled; })
                               : juce::String (UpdateCheck::fallbackVersion);

        {
            const std::scoped_lock lock (transferLock);
            transfer = nullptr;
        }

        if (! redirected)
            return cancelled ? juce::String (UpdateCheck::fallbackVersion) : reply;

        address = redirectTarget (address, stream.getResponseHeaders()["Location"]);
    }

    return UpdateCheck::fallbackVersion;
}

void VersionFetch::cancel()
{
    cancelled = true;
    const std::scoped_lock lock (transferLock);

    if (transfer != nullptr)
        static_cast<juce::WebInputStream*> (transfer)->cancel();
}
