/*
 * Replaces the global operator new and delete with versions built on malloc and free, so that
 * allocations can be counted per thread. ScopedCount raises countingDepth, allocate adds to
 * allocationsOnThisThread while that depth is above zero, and the result is the growth since the
 * scope began.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int countingDepth = 0;

void* allocate (std::size_t size)
{
    if (countingDepth > 0)
        ++allocationsOnThisThread;

    // malloc (0) may return null, which would look like a failed allocation here, so zero bytes
    // become one.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

namespace allocation
{
std::size_t countOnThisThread() noexcept { return allocationsOnThisThread; }

ScopedCount::ScopedCount() noexcept : start (allocationsOnThisThread) { ++countingDepth; }
ScopedCount::~ScopedCount() { --countingDepth; }
} // namespace allocation
