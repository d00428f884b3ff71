#pragma once

#include <cstddef>
#include <string>

/** Counts what the current thread does that an audio thread must not, while a ScopedCount is
    alive: every call of the malloc family (malloc, calloc, realloc, posix_memalign,
    aligned_alloc, memalign, valloc; operator new in all its forms comes through them), every
    free, and every lock taken (mutex lock and trylock, read-write locks). The interposed C
    functions live in RealtimeCounters.cpp, so only a program that links it is affected; it is
    not meant for sanitizer builds, which interpose the same functions. */
namespace realtime
{
struct ScopedCount
{
    ScopedCount() noexcept;
    ~ScopedCount();

    std::size_t allocations() const noexcept;
    std::size_t frees() const noexcept;
    std::size_t locks() const noexcept;

    /** Of those, the ones with a frame of the binary named by countInsideBinary on their stack. */
    std::size_t allocationsInside() const noexcept;
    std::size_t locksInside() const noexcept;

    std::size_t allocationsAtStart, freesAtStart, locksAtStart, allocationsInsideAtStart, locksInsideAtStart;
};

/** Also counts, separately, what a loaded library whose path contains this text does itself
    (for example "Vendrill.vst3"); nullptr stops it. The text must outlive the counting. */
void countInsideBinary (const char* pathPart) noexcept;

/** The call stack of the first allocation and of the first lock counted on this thread since
    the last clearFirstOccurrences() (inside the binary, when one is named), symbolised (empty
    when there was none). Never call it inside a ScopedCount: symbolising allocates. */
std::string firstAllocationStack();
std::string firstLockStack();
void clearFirstOccurrences() noexcept;
} // namespace realtime
