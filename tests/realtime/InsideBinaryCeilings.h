#pragma once

#include "RealtimeCounters.h"

#include <gtest/gtest.h>

#include <iostream>

namespace realtime
{
/** Shows where the first allocation and the first lock inside the plug-in's binary came from,
    if any did, and checks the counts against their ceilings for the whole run. */
inline void expectWithinCeilings (std::size_t allocationsInside, std::size_t locksInside, std::size_t allocationCeiling,
                                  std::size_t lockCeiling)
{
    if (allocationsInside > 0)
        std::cout << "first allocation in the plug-in's binary:\n" << firstAllocationStack();
    if (locksInside > 0)
        std::cout << "first lock in the plug-in's binary:\n" << firstLockStack();

    EXPECT_LE (allocationsInside, allocationCeiling);
    EXPECT_LE (locksInside, lockCeiling);
}
} // namespace realtime
