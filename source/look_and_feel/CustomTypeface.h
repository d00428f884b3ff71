#pragma once

#include <juce_graphics/juce_graphics.h>

/** Makes a new typeface from the compiled-in Sulphur Point Bold font. */
juce::Typeface::Ptr createCustomTypeface();

/** The plug-in's one typeface, created on first use and shared by every window and
    look-and-feel of the process while any of them holds it (construction is thread-safe). */
struct SharedCustomTypeface
{
    juce::Typeface::Ptr typeface = createCustomTypeface();
};
