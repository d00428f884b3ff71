#pragma once

/** The largest block the plug-in prepares its scratch buffers for. A host announces the longest
    block it will send (VST3's maxSamplesPerBlock, LV2's maxBlockLength) and may announce any
    number, 2,147,483,647 included; the scratch buffers of the processor and of the format
    wrappers are sized to at most this many samples, so that no announcement can exhaust memory
    or throw from the allocator into the host. A longer block is processed in slices of the
    prepared size (by the processor, and by the VST3 wrapper's copy: cmake/Vst3BlockSlicing.inc).
    About 22 s at 48 kHz: no host's own setting comes near it, so every real setup is prepared as
    asked. Included by the patched format wrappers too, so it holds nothing but constants. */
namespace BlockSizeRange
{
inline constexpr int largestPrepared = 1 << 20;

/** The size to prepare for a host's announced maximum: 0 for a negative one (nothing to prepare). */
constexpr int prepared (long long announced) noexcept
{
    return announced <= 0 ? 0 : announced >= largestPrepared ? largestPrepared : (int) announced;
}
} // namespace BlockSizeRange
