#pragma once

#include <juce_core/juce_core.h>

/** The line the window shows before any update notice, on the platform these tests were built
    for: spelled out here, apart from the editor's own code. */
#if JUCE_WINDOWS
inline constexpr const char* expectedVersionLine = "Version 2.5.0 Win";
#elif JUCE_MAC
inline constexpr const char* expectedVersionLine = "Version 2.5.0 Mac";
#else
inline constexpr const char* expectedVersionLine = "Version 2.5.0 Linux";
#endif
