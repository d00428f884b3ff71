#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Where vendrill-render finds the plug-in it renders through when no --plugin is given. */
namespace DefaultPlugin
{
/** The running program's own file with every symbolic link resolved, as the bytes the file
    system holds (its folders' names need not be UTF-8): from /proc/self/exe, so it is right
    however the tool was started (by name through PATH, by a relative path, through a link, from
    any folder). */
std::string runningExecutable();

/** The VST3 installed with the tool (PREFIX/lib/vst3 beside PREFIX/bin), or, for the tool in a
    build tree, the VST3 that build made, found relative to the tool. When neither exists, the
    installed place, so that the error names where it was looked for. Where the bundle's folder
    is named in bytes that are not UTF-8, which a JUCE string cannot hold, the bundle is named
    through a descriptor of that folder this process keeps open (/proc/self/fd/N/Vendrill.vst3),
    which FileNames::shown() shows as the folder's own name. */
juce::File vst3Bundle();
} // namespace DefaultPlugin
