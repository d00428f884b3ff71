#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <memory>
#include <string>
#include <sys/types.h>

/** The hidden files outputs are written to before they replace their targets, and what happens
    to them when the tool is stopped. Only complete outputs are ever left in an output folder:
    a scratch file starts with a dot (so no folder scan takes it as an input), is flushed to disk
    before it is renamed over its target, and is removed when SIGINT, SIGTERM, SIGHUP or SIGQUIT
    arrive.
    All functions are called from the main thread. */
namespace ScratchFiles
{
/** ".NAME.vendrill-PID-": how the names of the scratch files the process with that id writes
    for the target begin (NAME shortened so that the whole name fits a file system's 255 bytes);
    a random part and ".part" follow. A batch finds by it what a crashed render left. */
std::string prefixFor (const juce::File& target, pid_t writer);

/** The name's first bytes, at most room of them, cut between two UTF-8 characters. */
std::string shortenedName (const std::string& name, size_t room);

/** Removes the scratch files the process with that id left for the target. */
void removeLeftBy (const juce::File& target, pid_t writer);

/** Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT (except those ignored when the tool
    started, as under nohup): they pass the signal on to the registered children (and SIGCONT,
    so that a stopped child can end), wait for them to end, remove the registered scratch files
    and folders and end the process by the same signal, so that a shell sees 130, 143, 129 or 131
    and stops a loop. SIGXFSZ is ignored, so that a write over the file size limit fails (EFBIG).
    A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) removes this process's own scratch files
    and folders and still ends by its signal, and so does an exit() called before they are
    renamed or removed (as Xlib calls it when the X server's connection breaks), with a line on
    stderr. */
void removeOnSignals();

/** Registers a child writing scratch files for the target, for the handler to stop and clean
    up after; returns the registration for forget(). */
int rememberChild (const juce::File& target, pid_t child);

/** Registers a private folder of this process's (an absolute path) for the handlers to remove,
    with all it holds, when a stop signal or a crash ends the process; returns the registration
    for forget(), -1 when the path is too long to register. */
int rememberFolder (const std::string& folder);

/** Ends a registration once its file is renamed or removed and its child has ended. */
void forget (int registration);

/** One scratch file, created new (never a file or link already there, whatever its name) with
    an unpredictable name beside its target, written through the descriptor it was created with
    and removed unless it replaced the target. */
class File
{
public:
    /** Creates the scratch file for the target; nothing, with the reason, when the folder
        refuses it. */
    static std::unique_ptr<File> create (const juce::File& target, juce::String& error);

    ~File();

    /** Writes all the bytes at the current position; false once any write fell short. */
    bool write (const void* data, size_t numBytes);

    /** Moves the write position; false when the file system refuses. */
    bool seek (juce::int64 position);

    /** The errno of the last write or seek refused, 0 while none was. */
    int failureReason() const noexcept { return refusal; }

    /** Flushes the file to disk, gives it the permission bits (0777 at most) of the regular
        file it replaces, or for a new file 0666 less the umask (until then it is 0600, so that
        no one else reads what replaces a private file), and renames it over the target. False,
        with the reason, otherwise. */
    bool moveOver (juce::String& error);

    const juce::File& getTarget() const noexcept { return target; }

    /** The scratch file itself, for reading back what was written before it is moved. */
    juce::File getFile() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }

private:
    File (const juce::File& target, std::string path, int descriptor);

    juce::File target;
    std::string path;
    int descriptor, registration, refusal = 0;
};

/** Blocks the stop signals while alive: a child started and registered under one cannot be
    missed by the handler. */
struct SignalsBlocked
{
    SignalsBlocked();
    ~SignalsBlocked();
    static void unblockInChild();

private:
    sigset_t previous;
};
} // namespace ScratchFiles
