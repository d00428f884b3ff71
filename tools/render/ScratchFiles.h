#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/types.h>

/** The hidden files outputs are written to before they replace their targets, and what happens
    to them when the tool is stopped. Only complete outputs are ever left in an output folder:
    a scratch file starts with a dot (so no folder scan takes it as an input), is flushed to disk
    before it is renamed over its target, and is removed when SIGINT, SIGTERM or SIGHUP arrive.
    All functions are called from the main thread. */
namespace ScratchFiles
{
/** ".NAME.vendrill-PID.part" beside the target: the process with that id writes it, so a batch
    can remove what a crashed render left. */
juce::File forTarget (const juce::File& target, pid_t writer);

/** Installs the handlers for SIGINT, SIGTERM and SIGHUP: they pass the signal on to the
    registered children, wait for them to end, remove the registered scratch files and exit
    with 128 + the signal's number (130, 143, 129). A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
    SIGABRT) removes this process's own scratch files and still ends by its signal. */
void removeOnSignals();

/** Registers a scratch file to remove, and optionally the child writing it (0: none); returns
    the registration for forget(). */
int remember (const juce::File& scratch, pid_t child = 0);

/** Ends a registration once its file is renamed or removed and its child has ended. */
void forget (int registration);

/** Flushes the scratch file to disk, gives it the permission bits of the file it replaces (if
    any) and renames it over the target. False, with the reason, otherwise. */
bool moveOver (const juce::File& scratch, const juce::File& target, juce::String& error);

/** Blocks the three signals while alive: a child started and registered under one cannot be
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
