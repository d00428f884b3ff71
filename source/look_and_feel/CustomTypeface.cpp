/*
 * Builds a typeface directly from the font bytes in the binary, without an installed font.
 */
#include "CustomTypeface.h"

#include <VendrillBinaryData.h>

juce::Typeface::Ptr createCustomTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (VendrillBinaryData::SulphurPointBold_ttf,
                                                    (size_t) VendrillBinaryData::SulphurPointBold_ttfSize);
}
