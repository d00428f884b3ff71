#pragma once

#include "RenderOptions.h"

/** Fills in a single render's input and output from the files given (OUTPUT, or INPUT OUTPUT)
    and refuses, before anything is rendered, one that would replace its input, replace a file
    with the demo unasked, write into a folder, FIFO or device, or write a snapshot over a file
    it must not replace. False, with the reason, when the render is refused. */
bool planSingleRender (RenderOptions& options, const juce::StringArray& files, juce::String& error);
