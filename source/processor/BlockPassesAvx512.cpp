// Built with -mavx512f -mavx512vl; the processor takes it only where the CPU has both.
#include "BlockPassLoops.h"

const BlockPasses avx512BlockPasses = passesOfThisBuild;
