#include "ScratchFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** What the handler cleans up, in memory it can read without allocating: one slot per file
    being written or child writing one (a batch runs at most 256 children at once). A slot's
    texts are complete before `used` is set (release), and the handler, which may run on any
    thread, reads them only after seeing it set (acquire). */
struct Registration
{
    std::atomic<int> used { 0 };
    pid_t child = 0;
    bool folder = false;          // path is a private folder, removed with all it holds
    char path[PATH_MAX] {};       // the scratch file or folder, or for a child the target's folder
    char prefix[NAME_MAX + 1] {}; // for a child: how its scratch files' names begin
};

std::array<Registration, 257> registrations;

constexpr const char* suffix = ".part";
constexpr int stopSignalList[] { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset (&set);
    for (const auto signal : stopSignalList)
        sigaddset (&set, signal);
    return set;
}

constexpr size_t randomLength = 8;

/** Whether the name is the prefix, exactly eight lowercase hex digits and ".part": only what
    File::create names, never a user's ".NAME.vendrill-PID-my-backup.part". */
bool isScratchName (const char* name, const char* prefix, size_t prefixLength)
{
    if (strncmp (name, prefix, prefixLength) != 0)
        return false;

    const auto* random = name + prefixLength;

    for (size_t i = 0; i < randomLength; ++i)
        if (! ((random[i] >= '0' && random[i] <= '9') || (random[i] >= 'a' && random[i] <= 'f')))
            return false;

    return strcmp (random + randomLength, suffix) == 0;
}

/** Removes the scratch files in the folder whose names begin with the prefix.
    Safe in a signal handler: no allocation, the folder read with the system call itself. */
void removeMatching (const char* folder, const char* prefix)
{
    const auto directory = open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (directory < 0)
        return;

    alignas (8) char entries[4096];
    const auto prefixLength = strlen (prefix);

    for (long count; (count = syscall (SYS_getdents64, directory, entries, sizeof (entries))) > 0;)
        for (long offset = 0; offset < count;)
        {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short recordLength;
            std::memcpy (&recordLength, entries + offset + 16, sizeof (recordLength));
            const auto* name = entries + offset + 19;

            if (isScratchName (name, prefix, prefixLength))
                unlinkat (directory, name, 0);

            offset += recordLength;
        }

    close (directory);
}

/** Removes the folder with that name in the parent folder (a descriptor, or AT_FDCWD) and what
    it holds, links never followed, at most `depth` folders deep. Safe in a signal handler, like removeMatching(). */
void removeTree (int parent, const char* name, int depth)
{
    const auto directory = openat (parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (directory >= 0)
    {
        alignas (8) char entries[4096];

        for (long count; (count = syscall (SYS_getdents64, directory, entries, sizeof (entries))) > 0;)
            for (long offset = 0; offset < count;)
            {
                unsigned short recordLength;
                std::memcpy (&recordLength, entries + offset + 16, sizeof (recordLength));
                const auto* entry = entries + offset + 19;
                offset += recordLength;

                // A folder is the one thing unlinking refuses with EISDIR; a link is unlinked.
                if (strcmp (entry, ".") != 0 && strcmp (entry, "..") != 0 && unlinkat (directory, entry, 0) != 0 && errno == EISDIR &&
                    depth > 0)
                    removeTree (directory, entry, depth - 1);
            }

        close (directory);
    }

    unlinkat (parent, name, AT_REMOVEDIR);
}

void removeRegistered (const Registration& entry)
{
    if (entry.folder)
        removeTree (AT_FDCWD, entry.path, 8);
    else
        unlink (entry.path);
}

void stopAndCleanUp (int signal)
{
    const auto savedErrno = errno;

    for (auto& entry : registrations)
        if (entry.used.load (std::memory_order_acquire) != 0 && entry.child > 0)
        {
            kill (entry.child, signal);
            kill (entry.child, SIGCONT); // a stopped child takes the signal only once running
        }

    for (auto& entry : registrations)
        if (entry.used.load (std::memory_order_acquire) != 0 && entry.child > 0)
            waitpid (entry.child, nullptr, 0);

    for (auto& entry : registrations)
        if (entry.used.load (std::memory_order_acquire) != 0)
        {
            if (entry.child > 0)
                removeMatching (entry.path, entry.prefix); // what a child could not remove
            else
                removeRegistered (entry);
        }

    // Ends by the signal itself, so that a shell running a loop of renders stops the loop.
    ::signal (signal, SIG_DFL);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, signal);
    raise (signal);
    sigprocmask (SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;
    _exit (128 + signal);
}

/** A crash removes this process's own scratch files, then ends by the same signal, so that
    whoever waits for it still sees the crash. */
void removeOwnAndCrash (int signal)
{
    for (auto& entry : registrations)
        if (entry.used.load (std::memory_order_acquire) != 0 && entry.child == 0)
            removeRegistered (entry);

    raise (signal); // the handler was reset: the default action follows
}

/** At exit(), which a library may call from any thread while a render runs (Xlib does when
    the X server's connection breaks), removes this process's own scratch files and folders
    still registered, and says so; a process that ends normally has none left. */
void removeOwnAtExit()
{
    auto removed = false;

    for (auto& entry : registrations)
        if (entry.used.load (std::memory_order_acquire) != 0 && entry.child == 0)
        {
            removeRegistered (entry);
            removed = true;
        }

    static constexpr char message[] = "vendrill-render: ended before the render was complete (a library called exit, as Xlib "
                                      "does when the X server's connection breaks); the outputs keep what they held\n";
    if (removed)
    {
        [[maybe_unused]] const auto written = write (STDERR_FILENO, message, sizeof (message) - 1);
    }
}

int claimSlot (const std::string& path, const std::string& prefix, pid_t child, bool folder = false)
{
    const ScratchFiles::SignalsBlocked blocked;

    if (path.size() >= sizeof (Registration::path) || prefix.size() >= sizeof (Registration::prefix))
        return -1;

    for (size_t i = 0; i < registrations.size(); ++i)
    {
        auto& entry = registrations[i];

        if (entry.used.load (std::memory_order_relaxed) == 0)
        {
            std::memcpy (entry.path, path.c_str(), path.size() + 1);
            std::memcpy (entry.prefix, prefix.c_str(), prefix.size() + 1);
            entry.child = child;
            entry.folder = folder;
            entry.used.store (1, std::memory_order_release);
            return (int) i;
        }
    }

    return -1;
}

/** Eight hex digits from the kernel's random source. */
std::string randomPart()
{
    unsigned int bits = 0;

    if (getrandom (&bits, sizeof (bits), 0) != (ssize_t) sizeof (bits))
        bits = (unsigned int) juce::Random::getSystemRandom().nextInt();

    char text[9];
    std::snprintf (text, sizeof (text), "%08x", bits);
    return text;
}

std::string folderOf (const juce::File& target) { return target.getParentDirectory().getFullPathName().toStdString(); }

/** The process's file mode creation mask, read from the kernel without changing it (umask()
    can only be read by setting it, which other threads would see). */
mode_t creationMask()
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Umask:", 0) == 0)
            return (mode_t) std::strtol (line.c_str() + 6, nullptr, 8) & 0777;

    return 022;
}
} // namespace

namespace ScratchFiles
{
std::string prefixFor (const juce::File& target, pid_t writer)
{
    const auto tail = ".vendrill-" + std::to_string (writer) + "-";
    const auto room = (size_t) NAME_MAX - 1 - tail.size() - randomLength - strlen (suffix);
    return "." + shortenedName (target.getFileName().toStdString(), room) + tail;
}

std::string shortenedName (const std::string& name, size_t room)
{
    auto cut = std::min (room, name.size());

    // Never inside a character: back off over the continuation bytes (10xxxxxx) of the one cut.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char> (name[cut]) & 0xc0) == 0x80)
        --cut;

    return name.substr (0, cut);
}

void removeLeftBy (const juce::File& target, pid_t writer)
{
    removeMatching (folderOf (target).c_str(), prefixFor (target, writer).c_str());
}

void removeOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = stopAndCleanUp;
    action.sa_mask = stopSignals(); // one cleanup at a time

    for (const auto signal : stopSignalList)
    {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction current;
        if (sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;

        sigaction (signal, &action, nullptr);
    }

    struct sigaction crash
    {
    };
    crash.sa_handler = removeOwnAndCrash;
    crash.sa_flags = static_cast<int> (SA_RESETHAND | SA_NODEFER);
    for (const auto signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        sigaction (signal, &crash, nullptr);

    std::atexit (removeOwnAtExit);

    // A write beyond the file size limit (ulimit -f) then fails with EFBIG like any other
    // refused write, instead of killing the process with its scratch file left behind.
    ::signal (SIGXFSZ, SIG_IGN);
}

int rememberChild (const juce::File& target, pid_t child) { return claimSlot (folderOf (target), prefixFor (target, child), child); }

int rememberFolder (const std::string& folder) { return claimSlot (folder, {}, 0, true); }

void forget (int registration)
{
    if (registration < 0)
        return;

    const SignalsBlocked blocked;
    registrations[(size_t) registration].used.store (0, std::memory_order_release);
}

std::unique_ptr<File> File::create (const juce::File& target, juce::String& error)
{
    const auto folder = folderOf (target);
    const auto prefix = prefixFor (target, getpid());

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto path = folder + "/" + prefix + randomPart() + suffix;
        const SignalsBlocked blocked; // created and registered at once
        // Readable by no one else while it is written: the file it replaces may be private.
        const auto descriptor = open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        if (descriptor >= 0)
            return std::unique_ptr<File> (new File (target, std::move (path), descriptor));

        if (errno != EEXIST)
        {
            error = "cannot write " + target.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return nullptr;
        }
    }

    error = "cannot write " + target.getFullPathName() + ": no free name for a scratch file beside it";
    return nullptr;
}

File::File (const juce::File& targetFile, std::string scratchPath, int fd) :
    target (targetFile),
    path (std::move (scratchPath)),
    descriptor (fd),
    registration (claimSlot (path, {}, 0))
{
}

File::~File()
{
    if (descriptor >= 0)
        close (descriptor);

    if (! path.empty())
        unlink (path.c_str());

    forget (registration);
}

bool File::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            refusal = written < 0 ? errno : 0;
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool File::seek (juce::int64 position)
{
    if (lseek (descriptor, (off_t) position, SEEK_SET) == (off_t) position)
        return true;

    refusal = errno;
    return false;
}

bool File::moveOver (juce::String& error)
{
    struct stat replaced;
    const auto keepsMode = stat (target.getFullPathName().toRawUTF8(), &replaced) == 0 && S_ISREG (replaced.st_mode);
    const auto mode = keepsMode ? replaced.st_mode & 0777 : 0666 & ~creationMask();
    auto ready = fsync (descriptor) == 0 && fchmod (descriptor, mode) == 0;
    auto failure = errno;
    ready = close (descriptor) == 0 && ready;
    failure = ready ? 0 : failure != 0 ? failure : errno;
    descriptor = -1;

    if (ready && rename (path.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        std::tie (ready, failure) = std::tuple (false, errno);

    if (! ready)
    {
        error = "cannot replace " + target.getFullPathName() + ": " + juce::String (std::strerror (failure));
        return false;
    }

    path.clear(); // it is the target now

    // The rename itself reaches the disk with the folder.
    if (const auto folder = open (folderOf (target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        fsync (folder);
        close (folder);
    }

    return true;
}

SignalsBlocked::SignalsBlocked()
{
    const auto set = stopSignals();
    pthread_sigmask (SIG_BLOCK, &set, &previous);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask (SIG_SETMASK, &previous, nullptr); }

void SignalsBlocked::unblockInChild()
{
    const auto set = stopSignals();
    sigprocmask (SIG_UNBLOCK, &set, nullptr);
}
} // namespace ScratchFiles
