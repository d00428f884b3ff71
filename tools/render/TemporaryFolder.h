#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A private folder (mode 0700, made new by mkdtemp) in the folder TMPDIR names, /tmp when it
    is unset or empty, for what a render keeps only while it runs: an LV2 bundle's search folder
    and JUCE's copies of its own LV2 resources. It is removed with all it holds when the render
    ends, fails, is stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT, or crashes (ScratchFiles'
    handlers). Made and removed on the main thread. */
class TemporaryFolder
{
public:
    /** Makes the folder; nothing, with a reason that names TMPDIR, when TMPDIR is not an absolute
        UTF-8 name of an existing folder (never made here: a mistyped TMPDIR is reported, not
        created) or the folder cannot be made in it. */
    static std::unique_ptr<TemporaryFolder> create (juce::String& error);

    ~TemporaryFolder();

    const juce::File& getFolder() const noexcept { return folder; }

private:
    TemporaryFolder (const juce::File& made, int registration);

    juce::File folder;
    int registration;
};
