#include "RealtimeCounters.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
thread_local std::size_t locksOnThisThread = 0;
thread_local int countingDepth = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

using MutexLock = int (*) (pthread_mutex_t*);
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

// Every mutex lock of the program (JUCE's CriticalSection, std::mutex) comes through here.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static const auto lockInLibc = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (countingDepth > 0)
        ++locksOnThisThread;

    return lockInLibc (mutex);
}

namespace realtime
{
ScopedCount::ScopedCount() noexcept :
    allocationsAtStart (allocationsOnThisThread),
    locksAtStart (locksOnThisThread)
{
    ++countingDepth;
}
ScopedCount::~ScopedCount() { --countingDepth; }

std::size_t ScopedCount::allocations() const noexcept { return allocationsOnThisThread - allocationsAtStart; }
std::size_t ScopedCount::locks() const noexcept { return locksOnThisThread - locksAtStart; }
} // namespace realtime
