#pragma once

#include "RenderOptions.h"

/** Fills in a batch's inputs (files as given, folders as the audio files in them) and refuses,
    before anything is rendered, a batch that would replace an input or write two inputs to one
    output name; makes the output folder. False, with the reason, when the batch is refused. */
bool planBatch (RenderOptions& options, const juce::StringArray& files, juce::String& error);
