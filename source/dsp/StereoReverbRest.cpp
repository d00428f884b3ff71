#include "ExactZeros.h"
#include "StereoReverb.h"

// With +0 input, every sum and product in a comb or all-pass whose line and state hold +0 gives
// +0 again (the denormal steps turn even −0 into +0), and so does the output mix: silence in, a
// reverb at rest stays at rest. A comb depends on the input alone, an all-pass on the combs and
// the all-passes before it, so a line found at rest stays so while silence lasts.

bool StereoReverb::checkForRest() noexcept
{
    while (numFoundAtRest < numRestChecks)
    {
        const auto check = numFoundAtRest;
        const auto combChecks = 2 * numCombs;

        if (check < combChecks)
        {
            const auto side = check / numCombs, comb = check % numCombs;
            const auto& line = combLines[side][comb];

            if (! holdsOnlyZeros (&combLast[side][comb], 1) || ! holdsOnlyZeros (line.samples, line.size))
                return false;
        }
        else
        {
            const auto& line = allPasses[(check - combChecks) / numAllPasses][(check - combChecks) % numAllPasses];

            if (! holdsOnlyZeros (line.samples, line.size))
                return false;
        }

        ++numFoundAtRest;
    }

    return true;
}

void StereoReverb::skipSilence (int numSamples) noexcept
{
    jassert (isAtRest());

    // One value a sample, as processing takes them: SmoothedValue::skip rounds differently.
    // The lines' positions stay: a line of +0 reads and takes the same from any of them.
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        for (int i = 0; i < numSamples && value->isSmoothing(); ++i)
            value->getNextValue();
}
