// A plug-in binary that dies as it is loaded, as a broken bundle or the out-of-memory killer
// would end a render: by the signal VENDRILL_CRASH_SIGNAL names (SIGSEGV when unset). When
// VENDRILL_CRASH_WHEN names a file, it dies only once that file exists (ten seconds at most),
// so that a test can look at the render before it dies.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
[[gnu::constructor]] void dieOnLoad()
{
    if (const auto* when = std::getenv ("VENDRILL_CRASH_WHEN"))
        for (int waited = 0; waited < 1000 && access (when, F_OK) != 0; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

    const auto* chosen = std::getenv ("VENDRILL_CRASH_SIGNAL");
    std::raise (chosen != nullptr ? std::atoi (chosen) : SIGSEGV);
}
} // namespace
