/*
 * Takes the place of the C library's getaddrinfo, passing ordinary names on to the system's
 * function. For a slow name it logs first and sleeps afterwards, so a test that sees the log line
 * knows the lookup is still under way.
 */
#include "SlowNameLookup.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <thread>
#include <unistd.h>

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT searches the libraries after this one; calling getaddrinfo by name would recurse
    // into this function.
    static const auto systemLookup = reinterpret_cast<Lookup> (dlsym (RTLD_NEXT, "getaddrinfo"));

    const auto* alsoSlow = std::getenv (SlowNameLookup::hostVariable);
    // A null node is allowed by getaddrinfo, and strcmp must not be given it.
    const auto isSlow = node != nullptr && (std::strcmp (node, SlowNameLookup::host) == 0 || (alsoSlow != nullptr && std::strcmp (node, alsoSlow) == 0));

    if (! isSlow)
        return systemLookup (node, service, hints, result);

    if (const auto* log = std::getenv (SlowNameLookup::logVariable))
    {
        // O_APPEND puts each line at the file's end, so lookups on several threads do not
        // overwrite one another.
        if (const auto file = open (log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); file >= 0)
        {
            [[maybe_unused]] const auto written = write (file, "started\n", 8);
            close (file);
        }
    }

    std::this_thread::sleep_for (std::chrono::seconds (SlowNameLookup::seconds));
    return EAI_NONAME;
}
