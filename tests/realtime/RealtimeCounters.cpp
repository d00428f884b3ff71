/*
 * Defines malloc, free and the pthread lock functions in place of the C library's, counts the
 * calls and passes them on. Allocations and locks go through count, which adds to this thread's
 * totals while a ScopedCount is alive and keeps the first call stack; frees are only tallied.
 * Totals are never reset, so a ScopedCount gives the difference from the values it saved at its
 * start. The counting state is per thread except binaryToWatch, which all threads share.
 */
#include "RealtimeCounters.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

// glibc's own allocator entry points: calling them avoids asking dlsym, which itself allocates.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);
extern "C" void* __libc_memalign (size_t, size_t);

namespace
{
// Deeper stacks are cut here, so a watched frame farther out than the innermost 48 is not found.
constexpr int maxFrames = 48;

struct Stack
{
    void* frames[maxFrames];
    int depth = 0;
};

thread_local std::size_t allocationsOnThisThread = 0, freesOnThisThread = 0, locksOnThisThread = 0;
thread_local std::size_t allocationsInsideOnThisThread = 0, locksInsideOnThisThread = 0;
std::atomic<const char*> binaryToWatch { nullptr };
thread_local int countingDepth = 0;
// Set while count inspects a stack, so that calls made by backtrace or dladdr come back through
// malloc without being counted again.
thread_local bool recording = false;
thread_local Stack firstAllocation, firstLock;

/** True when a frame of the call stack lies in the watched binary. */
bool calledFromWatchedBinary (const Stack& stack) noexcept
{
    // strstr needs a non-null text, so this is for use only while a binary is named; count skips
    // it otherwise.
    const auto* watched = binaryToWatch.load();

    for (int i = 0; i < stack.depth; ++i)
    {
        Dl_info info {};

        // dli_fname is the path of the object holding the address, so part of a path, such as a
        // bundle's directory, is enough to match.
        if (dladdr (stack.frames[i], &info) != 0 && info.dli_fname != nullptr && std::strstr (info.dli_fname, watched) != nullptr)
            return true;
    }

    return false;
}

/** Counts one event, and records its stack if it is the first (of those inside the watched
    binary, when one is watched). backtrace and dladdr may themselves allocate or lock (libgcc
    is loaded once; the loader takes its lock): those are neither counted nor recorded. */
void count (std::size_t& total, std::size_t& inside, Stack& first) noexcept
{
    if (countingDepth == 0 || recording)
        return;

    // The total rises before the binary is looked at: with one named, 5 mallocs of which 2 have a
    // frame in it give total 5 and inside 2.
    ++total;
    const auto* watched = binaryToWatch.load();

    // With no binary named, the stack is needed only for the first event, so later ones skip the
    // costly backtrace. With one named, each event needs its stack to be judged.
    if (watched == nullptr && first.depth > 0)
        return;

    recording = true;
    Stack stack;
    stack.depth = backtrace (stack.frames, maxFrames);
    const auto counts = watched == nullptr || calledFromWatchedBinary (stack);
    recording = false;

    if (! counts)
        return;

    if (watched != nullptr)
        ++inside;

    if (first.depth == 0)
        first = stack;
}

void countAllocation() noexcept { count (allocationsOnThisThread, allocationsInsideOnThisThread, firstAllocation); }
void countLock() noexcept { count (locksOnThisThread, locksInsideOnThisThread, firstLock); }

template <typename Function>
Function next (const char* name)
{
    // RTLD_NEXT looks past this object; a plain lookup could find the interposed function itself,
    // which would then recurse without end.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

std::string symbolise (const Stack& stack)
{
    if (stack.depth == 0)
        return {};

    std::string text;
    // The array and its strings are one malloc block, so a single free releases them. On failure
    // the result is null, each frame prints as ?, and free ignores the null.
    char** names = backtrace_symbols (stack.frames, stack.depth);

    for (int i = 0; i < stack.depth; ++i)
        text += std::string ("  ") + (names != nullptr ? names[i] : "?") + "\n";

    std::free (names);
    return text;
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, size_t size)
    {
        countAllocation();
        return __libc_realloc (memory, size);
    }

    void free (void* memory)
    {
        if (memory != nullptr && countingDepth > 0 && ! recording)
            ++freesOnThisThread;

        __libc_free (memory);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* valloc (size_t size)
    {
        countAllocation();
        return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();

        // An alignment of 24 is a multiple of 8, but 24 & 23 is 16, so it is refused; 32 & 31 is 0
        // and passes. A refused call has already been counted.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    // Every lock of the program (JUCE's CriticalSection and ReadWriteLock, std::mutex and
    // std::shared_mutex) comes through these: each counts, then calls the C library's own
    // function of the same name.
#define VENDRILL_COUNTED_LOCK(name, Lock)                                                                                                  \
    int name (Lock* lock)                                                                                                                  \
    {                                                                                                                                      \
        static const auto inLibc = next<int (*) (Lock*)> (#name);                                                                          \
        countLock();                                                                                                                       \
        return inLibc (lock);                                                                                                              \
    }

    // The C library's function is looked up on the first call and kept. Counting comes before the
    // call, so a failed try lock counts too.
    VENDRILL_COUNTED_LOCK (pthread_mutex_lock, pthread_mutex_t)
    VENDRILL_COUNTED_LOCK (pthread_mutex_trylock, pthread_mutex_t)
    VENDRILL_COUNTED_LOCK (pthread_rwlock_rdlock, pthread_rwlock_t)
    VENDRILL_COUNTED_LOCK (pthread_rwlock_wrlock, pthread_rwlock_t)
    VENDRILL_COUNTED_LOCK (pthread_rwlock_tryrdlock, pthread_rwlock_t)
    VENDRILL_COUNTED_LOCK (pthread_rwlock_trywrlock, pthread_rwlock_t)
#undef VENDRILL_COUNTED_LOCK
}

namespace realtime
{
ScopedCount::ScopedCount() noexcept :
    allocationsAtStart (allocationsOnThisThread),
    freesAtStart (freesOnThisThread),
    locksAtStart (locksOnThisThread),
    allocationsInsideAtStart (allocationsInsideOnThisThread),
    locksInsideAtStart (locksInsideOnThisThread)
{
    ++countingDepth;
}

ScopedCount::~ScopedCount() { --countingDepth; }

// Read these on the thread that made the ScopedCount: elsewhere the subtraction would mix two
// threads' totals.
std::size_t ScopedCount::allocations() const noexcept { return allocationsOnThisThread - allocationsAtStart; }
std::size_t ScopedCount::frees() const noexcept { return freesOnThisThread - freesAtStart; }
std::size_t ScopedCount::locks() const noexcept { return locksOnThisThread - locksAtStart; }
std::size_t ScopedCount::allocationsInside() const noexcept { return allocationsInsideOnThisThread - allocationsInsideAtStart; }
std::size_t ScopedCount::locksInside() const noexcept { return locksInsideOnThisThread - locksInsideAtStart; }

void countInsideBinary (const char* pathPart) noexcept { binaryToWatch = pathPart; }

std::string firstAllocationStack() { return symbolise (firstAllocation); }
std::string firstLockStack() { return symbolise (firstLock); }

void clearFirstOccurrences() noexcept
{
    // A depth of 0 alone marks a stack as empty, so the old frames can stay.
    firstAllocation.depth = 0;
    firstLock.depth = 0;
}
} // namespace realtime
