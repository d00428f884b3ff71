#pragma once

#include "RenderOptions.h"

#include <optional>

/** Reads the command line (after PathResolution::unreadableName() found nothing). Returns the options, or nothing with a one-line reason in
   error. Numbers must be complete, finite and inside their range: nothing is clamped. */
std::optional<RenderOptions> parseCommandLine (const juce::StringArray& arguments, juce::String& error);

extern const char* const renderUsage;

/** Whether an option stands alone (--overwrite, --no-dither, --list-presets): the argument
    after it is not its value. */
bool takesNoValue (const juce::String& option);
