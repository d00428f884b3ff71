#pragma once

#include <cstddef>

/** Counts heap allocations and mutex locks made by the current thread while a ScopedCount is
    alive. The replaced global operator new and the interposed pthread_mutex_lock live in
    RealtimeCounters.cpp, so only the program that links it is affected. */
namespace realtime
{
struct ScopedCount
{
    ScopedCount() noexcept;
    ~ScopedCount();

    std::size_t allocations() const noexcept;
    std::size_t locks() const noexcept;

    std::size_t allocationsAtStart, locksAtStart;
};
} // namespace realtime
