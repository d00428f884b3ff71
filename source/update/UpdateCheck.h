#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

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
    it is not valid UTF-8 or holds a zero byte. */
juce::String readVersionReply (juce::InputStream& stream, juce::int64 statedLength, const std::function<bool()>& streamFailed);

/** fetchVersionFrom the maker's own address. */
juce::String fetchLatestVersion();

/** The parts of a version text: one to four whole numbers of at most nine digits each,
    separated by dots, with white space around them allowed ("2.10.1\n"); nothing for any other
    text, so that an error page or a stray reply never reads as a version. */
std::optional<std::vector<int>> versionParts (const juce::String& versionText);

/** True when the published text names a version newer than the running one, comparing the
    parts in order (a missing part counts as 0): 2.5.0 < 2.5.1 < 2.6 < 2.10 < 3.0. False when
    either text is not a version. */
bool isNewer (const juce::String& publishedVersion, const juce::String& runningVersion);
} // namespace UpdateCheck
