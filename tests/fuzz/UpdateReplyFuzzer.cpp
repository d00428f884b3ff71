// libFuzzer target: arbitrary bytes as a version reply, read with a stated length taken from the
// first byte (255: none stated) and compared with the running version.
#include "update/UpdateCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto statedLength = data[0] == 255 ? (juce::int64) -1 : (juce::int64) data[0] * 257;
    juce::MemoryInputStream body (data + 1, size - 1, false);
    const auto reply = UpdateCheck::readVersionReply (body, statedLength, [] { return false; });

    // The reply is the body itself, cut to the stated length, or the fallback when it is short.
    const auto bodySize = (juce::int64) size - 1;
    if (reply != UpdateCheck::fallbackVersion && statedLength > 0 && bodySize < statedLength)
        std::abort();

    const auto newer = UpdateCheck::isNewer (reply, "2.5.0");
    if (newer != (UpdateCheck::versionNumber (reply) > 250))
        std::abort();

    return 0;
}
