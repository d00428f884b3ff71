// Built with -mavx; the processor takes it only where the CPU has AVX.
#include "BlockPassLoops.h"

const BlockPasses avxBlockPasses = passesOfThisBuild;
