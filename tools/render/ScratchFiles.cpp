#include "ScratchFiles.h"

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** What the handler cleans up, in memory it can read without allocating: one slot per file
    being written (a batch runs at most 256 children at once). */
struct Registration
{
    volatile sig_atomic_t used = 0;
    volatile pid_t child = 0;
    char path[4096] {};
};

std::array<Registration, 257> registrations;

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset (&set);
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&set, signal);
    return set;
}

extern "C" void stopAndCleanUp (int signal)
{
    for (auto& entry : registrations)
        if (entry.used != 0 && entry.child > 0)
            kill (entry.child, signal);

    for (auto& entry : registrations)
        if (entry.used != 0 && entry.child > 0)
            waitpid (entry.child, nullptr, 0);

    for (auto& entry : registrations)
        if (entry.used != 0)
            unlink (entry.path);

    _exit (128 + signal);
}

/** A crash removes this process's own scratch files, then ends by the same signal, so that
    whoever waits for it still sees the crash. */
extern "C" void removeOwnAndCrash (int signal)
{
    for (auto& entry : registrations)
        if (entry.used != 0 && entry.child == 0)
            unlink (entry.path);

    raise (signal); // the handler was reset: the default action follows
}
} // namespace

namespace ScratchFiles
{
juce::File forTarget (const juce::File& target, pid_t writer)
{
    return target.getSiblingFile ("." + target.getFileName() + ".vendrill-" + juce::String (writer) + ".part");
}

void removeOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = stopAndCleanUp;
    action.sa_mask = stopSignals(); // one cleanup at a time
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction (signal, &action, nullptr);

    struct sigaction crash
    {
    };
    crash.sa_handler = removeOwnAndCrash;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const auto signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        sigaction (signal, &crash, nullptr);
}

int remember (const juce::File& scratch, pid_t child)
{
    const SignalsBlocked blocked;
    const auto path = scratch.getFullPathName().toStdString();

    for (size_t i = 0; i < registrations.size(); ++i)
    {
        auto& entry = registrations[i];

        if (entry.used == 0 && path.size() < sizeof (entry.path))
        {
            std::memcpy (entry.path, path.c_str(), path.size() + 1);
            entry.child = child;
            entry.used = 1;
            return (int) i;
        }
    }

    return -1;
}

void forget (int registration)
{
    if (registration < 0)
        return;

    const SignalsBlocked blocked;
    registrations[(size_t) registration].used = 0;
}

bool moveOver (const juce::File& scratch, const juce::File& target, juce::String& error)
{
    const auto fd = open (scratch.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    struct stat replaced;
    const auto keepsMode = stat (target.getFullPathName().toRawUTF8(), &replaced) == 0 && S_ISREG (replaced.st_mode);
    auto ready = fd >= 0 && fsync (fd) == 0 && (! keepsMode || fchmod (fd, replaced.st_mode & 07777) == 0);
    const auto failure = errno;

    if (fd >= 0)
        close (fd);

    ready = ready && rename (scratch.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ready)
    {
        error = "cannot replace " + target.getFullPathName() + ": " + juce::String (std::strerror (fd >= 0 ? errno : failure));
        scratch.deleteFile();
        return false;
    }

    // The rename itself reaches the disk with the folder.
    if (const auto folder = open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0)
    {
        fsync (folder);
        close (folder);
    }

    return true;
}

SignalsBlocked::SignalsBlocked()
{
    const auto set = stopSignals();
    sigprocmask (SIG_BLOCK, &set, &previous);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask (SIG_SETMASK, &previous, nullptr); }

void SignalsBlocked::unblockInChild()
{
    const auto set = stopSignals();
    sigprocmask (SIG_UNBLOCK, &set, nullptr);
}
} // namespace ScratchFiles
