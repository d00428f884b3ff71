// Built with -mavx512f; the processor takes it only where the CPU has AVX-512F.
#include "BlockPassLoops.h"

const BlockPasses avx512BlockPasses = passesOfThisBuild;
