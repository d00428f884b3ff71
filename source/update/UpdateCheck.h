#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Asking the maker's web site whether a newer Vendrill has been published. */
namespace UpdateCheck
{
/** Text that stands for "no answer": it reads as an older version than any release. */
inline constexpr auto fallbackVersion = "1.0.0";

/** The most of a reply that is read; a version text is a few bytes. */
inline constexpr int replyCapacity = 32768;

/** https://<maker domain>/vendrill/version.txt */
juce::URL latestVersionAddress();

/** Blocking request for the published version text (a VersionFetch that nobody cancels);
    returns the reply exactly as received, or fallbackVersion when the request or the reading
    fails. Never call it on the message thread. */
juce::String fetchVersionFrom (const juce::URL& address);

/** Reads a reply of statedLength bytes (-1 when the server stated none) into a replyCapacity-byte
    buffer and decodes it as UTF-8; fallbackVersion when streamFailed() reports an error, the
    reply ends short of a stated length (which includes any stated length above the buffer), or
    it is not valid UTF-8. */
juce::String readVersionReply (juce::InputStream& stream, juce::int64 statedLength, const std::function<bool()>& streamFailed);

/** fetchVersionFrom the maker's own address. */
juce::String fetchLatestVersion();

/** A version text as one number: dots removed, then read as the C library's atoi reads
    (white space, sign, digits up to the first other character). Too many digits for an int
    give 0, so an absurd reply never counts as newer. */
int versionNumber (const juce::String& versionText);

/** True when the published text names a version newer than the running one. */
bool isNewer (const juce::String& publishedVersion, const juce::String& runningVersion);
} // namespace UpdateCheck
