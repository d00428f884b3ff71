#pragma once

#include <juce_core/juce_core.h>

/** Where vendrill-render finds the plug-in it renders through when no --plugin is given. */
namespace DefaultPlugin
{
/** The running program's own file with every symbolic link resolved: on Linux from
    /proc/self/exe, so it is right however the tool was started (by name through PATH, by a
    relative path, through a link, from any folder). */
juce::File runningExecutable();

/** The VST3 installed with the tool (PREFIX/lib/vst3 beside PREFIX/bin), or, for the tool in a
    build tree, the VST3 that build made, found relative to the tool. When neither exists, the
    installed place, so that the error names where it was looked for. */
juce::File vst3Bundle();
} // namespace DefaultPlugin
