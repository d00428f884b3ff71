// A plug-in binary that dies as it is loaded, as a broken bundle or the out-of-memory killer
// would end a render: by the signal VENDRILL_CRASH_SIGNAL names (SIGSEGV when unset).
#include <csignal>
#include <cstdlib>

namespace
{
[[gnu::constructor]] void dieOnLoad()
{
    const auto* chosen = std::getenv ("VENDRILL_CRASH_SIGNAL");
    std::raise (chosen != nullptr ? std::atoi (chosen) : SIGSEGV);
}
} // namespace
