// libFuzzer target: arbitrary bytes as a version reply, read with a stated length taken from the
// first byte (255: none stated) and compared with the running version.
#include "FuzzerEntryPoints.h"
#include "update/UpdateCheck.h"

#include <cstdlib>
#include <cstring>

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

    // A zero byte among those read makes no reply: JUCE's strings would stop at it.
    const auto bytesRead = juce::jmin (statedLength >= 0 ? juce::jmin (statedLength, bodySize) : bodySize, (juce::int64) UpdateCheck::replyCapacity);
    if (reply != UpdateCheck::fallbackVersion && std::memchr (data + 1, 0, (size_t) bytesRead) != nullptr)
        std::abort();

    // Only a dotted number can count as newer, and the order is strict: never both ways, never
    // newer than itself.
    if (UpdateCheck::isNewer (reply, "2.5.0") &&
        (! reply.trim().containsOnly ("0123456789.") || UpdateCheck::isNewer ("2.5.0", reply) || UpdateCheck::isNewer (reply, reply)))
        std::abort();

    return 0;
}
