#pragma once

#include <algorithm>
#include <cmath>

/** A value that ramps linearly to a new target over a fixed time, handing out its ramp a run
    of samples at a time so that the caller's loop over them vectorises. Once a ramp ends the
    value is exactly the target. Audio thread, except reset and snap during preparation. */
class LinearGlide
{
public:
    void reset (double sampleRate, double seconds) noexcept
    {
        rampLength = std::max (1, (int) std::lround (sampleRate * seconds));
        snap (target);
    }

    /** Jumps to the value at once. */
    void snap (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    /** Starts a ramp from the current value; the same target again changes nothing. */
    void setTarget (float value) noexcept
    {
        if (value == target)
            return;

        target = value;
        remaining = rampLength;
        step = (target - current) / (float) rampLength;
    }

    bool isGliding() const noexcept { return remaining > 0; }
    float getTarget() const noexcept { return target; }

    /** Moves numSamples along the ramp and returns the value reached. */
    float skip (int numSamples) noexcept
    {
        const auto count = std::min (remaining, numSamples);
        remaining -= count;
        current = remaining == 0 ? target : current + step * (float) count;
        return current;
    }

    /** Writes the ramp's next values, at most numSamples of them, and returns how many: the
        samples after those hold the target. */
    int fill (float* values, int numSamples) noexcept
    {
        const auto count = std::min (remaining, numSamples);

        for (int i = 0; i < count; ++i)
            values[i] = current + step * (float) (i + 1);

        remaining -= count;
        current = remaining == 0 ? target : current + step * (float) count;
        return count;
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int remaining = 0, rampLength = 1;
};
