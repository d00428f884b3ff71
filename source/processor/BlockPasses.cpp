/*
 * Publishes this build's copy of the loops; the header's extern declaration gives the const
 * external linkage.
 */
#include "BlockPassLoops.h"

const BlockPasses baselineBlockPasses = passesOfThisBuild;
