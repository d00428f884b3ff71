#include "Batch.h"
#include "DefaultPlugin.h"
#include "FileNames.h"
#include "ScratchFiles.h"

#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** One file's render: this tool run as a child process with its output read through a pipe. */
struct RunningRender
{
    juce::File input, output;
    pid_t pid = -1;
    int outputPipe = -1;
    int registration = -1;
    juce::MemoryOutputStream said;

    /** Reads what the child printed so far, so that it never blocks on a full pipe. */
    void readOutput()
    {
        char chunk[4096];
        for (ssize_t count; (count = read (outputPipe, chunk, sizeof (chunk))) > 0;)
            said.write (chunk, (size_t) count);
    }
};

/** Starts the tool on one file; the child is stopped with SIGTERM should this process die. */
bool start (RunningRender& render, const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return false;

    const ScratchFiles::SignalsBlocked blocked; // the handler sees the child once it exists
    const auto parent = getpid();
    render.pid = fork();

    if (render.pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        dup2 (fds[1], STDERR_FILENO);
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (128 + SIGTERM);

        // Nothing of this process's open files (JUCE's message queue, say) reaches the render.
        syscall (SYS_close_range, 3U, ~0U, 0U);

        ScratchFiles::SignalsBlocked::unblockInChild();
        execv ("/proc/self/exe", argv.data()); // the tool's own file, whatever bytes name it
        _exit (127);
    }

    close (fds[1]);

    if (render.pid < 0)
    {
        close (fds[0]);
        return false;
    }

    render.outputPipe = fds[0];
    fcntl (render.outputPipe, F_SETFL, O_NONBLOCK);
    render.registration = ScratchFiles::rememberChild (render.output, render.pid);
    return true;
}

/** The reason a one-file render gave: its last line, without the tool's name. */
juce::String reasonFrom (const juce::String& output, int status)
{
    if (WIFSIGNALED (status))
        return "crashed: signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (strsignal (WTERMSIG (status))) + ")";

    const auto lines = juce::StringArray::fromLines (output.trim());

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("vendrill-render: "))
            return lines[i].fromFirstOccurrenceOf ("vendrill-render: ", false, false);

    return "ended with status " + juce::String (WEXITSTATUS (status));
}

/** What a one-file render said of its tail and its overs, for its result line: " (tail 4.2 s)",
    or " (tail 4.2 s; 12 samples clipped, peak +1.3 dBFS)" from its warning. */
juce::String detailsFrom (const juce::String& output)
{
    juce::String tail, overs;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (line.startsWith ("audio: "))
            tail = line.fromLastOccurrenceOf (" (", false, false).upToLastOccurrenceOf (")", false, false);
        else if (line.startsWith ("vendrill-render: warning: "))
            overs = "; " + line.fromLastOccurrenceOf (": ", false, false).upToFirstOccurrenceOf (" (", false, false);
    }

    return tail.isEmpty() ? juce::String() : " (" + tail + overs + ")";
}

/** Why a folder scan left files out, for the summary; empty when it left nothing out. */
juce::String skippedSummary (const RenderOptions& options)
{
    juce::StringArray skipped;
    const auto add = [&] (int count, const char* what)
    {
        if (count > 0)
            skipped.add (juce::String (count) + " " + what);
    };
    add (options.skippedHidden, "hidden");
    add (options.skippedOtherExtensions, "not .wav, .aif, .aiff or .flac");
    add (options.skippedFolders, "subfolders");
    add (options.skippedOther, "not regular files");
    return skipped.isEmpty() ? juce::String() : "; skipped in the input folders: " + skipped.joinIntoString (", ");
}
} // namespace

int renderBatch (const RenderOptions& options)
{
    const auto tool = DefaultPlugin::runningExecutable();
    const auto total = options.batchInputs.size() + options.unreadableNames.size();
    const auto showProgress = isatty (STDERR_FILENO) != 0;
    std::vector<std::unique_ptr<RunningRender>> running;
    size_t next = 0, finished = 0, failed = 0;
    std::pair<size_t, size_t> progressShown { 0, 0 }; // files done and running when last drawn

    // A result line never runs into the progress line: the progress line is cleared first.
    const auto result = [&] (const std::string& line)
    {
        if (showProgress)
            std::cerr << "\r\033[K" << std::flush;

        std::cout << line << std::endl;
        ++finished;
    };

    for (const auto& name : options.unreadableNames)
    {
        result ("failed: " + name + ": the name is not UTF-8, so it cannot be read; rename the file to render it");
        ++failed;
    }

    while (finished < total)
    {
        while (running.size() < (size_t) options.jobs && next < options.batchInputs.size())
        {
            auto render = std::make_unique<RunningRender>();
            render->input = options.batchInputs[next++];
            render->output = FileNames::childOf (options.outputFolder, render->input.getFileName());
            std::vector<std::string> command { tool };
            for (const auto& option : options.optionArguments)
                command.push_back (option.toStdString());
            command.push_back (render->input.getFullPathName().toStdString());
            command.push_back (render->output.getFullPathName().toStdString());

            if (start (*render, command))
                running.push_back (std::move (render));
            else
            {
                result ("failed: " + FileNames::shown (render->input) + ": cannot start " + FileNames::escaped (tool));
                ++failed;
            }
        }

        juce::Thread::sleep (10);

        for (auto it = running.begin(); it != running.end();)
        {
            auto& render = **it;
            render.readOutput();
            int status = 0;
            {
                // Reaped and forgotten at once: the handler never signals a process id reused since.
                const ScratchFiles::SignalsBlocked blocked;

                if (waitpid (render.pid, &status, WNOHANG) != render.pid)
                {
                    ++it;
                    continue;
                }

                // A child that crashed, was killed or failed may have left its scratch file (one
                // ended by a library's exit() removes its own, but the folder is cheap to read);
                // one that succeeded renamed it.
                if (! (WIFEXITED (status) && WEXITSTATUS (status) == 0))
                    ScratchFiles::removeLeftBy (render.output, render.pid);
                ScratchFiles::forget (render.registration);
            }

            render.readOutput();
            close (render.outputPipe);

            if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
                result ("ok: " + FileNames::shown (render.input) + " -> " + FileNames::shown (render.output) +
                        detailsFrom (render.said.toString()).toStdString());
            else
            {
                result ("failed: " + FileNames::shown (render.input) + ": " + reasonFrom (render.said.toString(), status).toStdString());
                ++failed;
            }

            it = running.erase (it);
        }

        // Drawn again only when it changed: a terminal (or a log of one) is not sent the same
        // line a hundred times a second.
        if (const auto now = std::pair (finished, running.size()); showProgress && now != progressShown)
        {
            progressShown = now;
            std::cerr << "\rrendering: " << finished << " of " << total << " files done, " << running.size() << " running" << std::flush;
        }
    }

    if (showProgress)
        std::cerr << "\r\033[K" << std::flush;

    std::cout << (total - failed) << " rendered, " << failed << " failed" << skippedSummary (options) << std::endl;
    return failed == 0 ? 0 : 1;
}
