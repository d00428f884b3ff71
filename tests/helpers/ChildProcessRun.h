#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

/** How a child process ended. JUCE's ChildProcess reports exit code 0 for a child killed by a
    signal, so a tool that crashed after writing its files would pass; this says which. */
struct ChildProcessRun
{
    bool killedBySignal = false;
    int exitCode = -1;   // the exit status, or 128 + the signal's number
    juce::String output; // standard output and standard error together
};

/** Runs the program (arguments[0], a path) with arguments as raw bytes (file names need not be
    UTF-8) and waits at most timeoutMs for it to end, killing it after that. */
inline ChildProcessRun runChildProcessWithBytes (std::vector<std::string> strings, int timeoutMs = 60000)
{
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int fds[2];
    if (pipe (fds) != 0)
        return {};

    const auto pid = fork();

    if (pid == 0)
    {
        dup2 (fds[1], STDOUT_FILENO);
        dup2 (fds[1], STDERR_FILENO);
        close (fds[0]);
        close (fds[1]);
        execv (argv[0], argv.data());
        _exit (127);
    }

    close (fds[1]);
    ChildProcessRun run;
    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        pollfd readable { fds[0], POLLIN, 0 };
        const auto left = (int) (deadline - juce::Time::getMillisecondCounter());

        if (left <= 0 || poll (&readable, 1, left) <= 0)
        {
            kill (pid, SIGKILL);
            break;
        }

        char chunk[4096];
        const auto count = read (fds[0], chunk, sizeof (chunk));

        if (count <= 0)
            break;

        output.write (chunk, (size_t) count);
    }

    close (fds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    run.output = output.toString();
    run.killedBySignal = WIFSIGNALED (status);
    run.exitCode = run.killedBySignal ? 128 + WTERMSIG (status) : WEXITSTATUS (status);
    return run;
}

inline ChildProcessRun runChildProcess (const juce::StringArray& arguments, int timeoutMs = 60000)
{
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    return runChildProcessWithBytes (std::move (strings), timeoutMs);
}
