#pragma once

#include <cstddef>
#include <cstdint>

/** libFuzzer's entry points, declared before the targets define them (libFuzzer calls them on
    its own thread, one input at a time). */
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
