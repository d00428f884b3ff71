#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

/** File names as the file system holds them: bytes, which need not be UTF-8. JUCE's strings
    assume valid UTF-8 (its conversion overruns its buffer on overlong forms), so every name the
    tool reads from its arguments or a folder passes through here first. */
namespace FileNames
{
/** The name as a JUCE string when its bytes are well-formed UTF-8 (no overlong forms, no
    surrogates, nothing past U+10FFFF, no NUL); nothing otherwise. */
std::optional<juce::String> fromBytes (std::string_view bytes);

/** The bytes for showing to a user on one line: printable characters as they are, a backslash
    doubled, every other byte (controls, C1 controls and marks that reorder text, bytes of
    malformed UTF-8) as \xNN. */
std::string escaped (std::string_view bytes);

/** The file a relative name (a folder scan's name, a path from the command line) names in the
    folder, taken as text: JUCE's getChildFile() takes a name starting with '~' for the home
    folder ("~/x.wav" is $HOME/x.wav, "~take1.wav" the home of a user "take1.wav"), and a file
    may be named so. */
juce::File childOf (const juce::File& folder, const juce::String& relativeName);

/** Why the file's own name cannot be made in its folder, the longest the folder's file system
    takes (255 bytes on most), or nothing when it can: a render whose output could not be named
    so is refused before anything is rendered. */
std::optional<juce::String> nameTooLong (const juce::File& file);

/** A file's full path, shown as escaped() shows names; one through a descriptor this process
    holds (/proc/self/fd/N/NAME) as the path of the folder the descriptor stands for. */
std::string shown (const juce::File& file);
} // namespace FileNames
