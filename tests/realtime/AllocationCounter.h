#pragma once

#include <atomic>
#include <cstddef>

/** Counts heap allocations made by the current thread while a ScopedAllocationCount is alive.
    The replaced global operator new lives in AllocationCounter.cpp, so only the binary that
    links it is affected. */
namespace allocation
{
std::size_t countOnThisThread() noexcept;

struct ScopedCount
{
    ScopedCount() noexcept;
    ~ScopedCount();
    std::size_t allocations() const noexcept { return countOnThisThread() - start; }

    std::size_t start;
};
} // namespace allocation
