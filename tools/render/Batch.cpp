#include "Batch.h"
#include "DefaultPlugin.h"

#include <iostream>
#include <memory>
#include <unistd.h>

namespace
{
struct RunningRender
{
    juce::File input, output;
    std::unique_ptr<juce::ChildProcess> process;
};

/** The reason a one-file render gave: its last line, without the tool's name. */
juce::String reasonFrom (const juce::String& output, juce::uint32 exitCode)
{
    const auto lines = juce::StringArray::fromLines (output.trim());

    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("vendrill-render: "))
            return lines[i].fromFirstOccurrenceOf ("vendrill-render: ", false, false);

    return "ended with status " + juce::String (exitCode);
}
} // namespace

int renderBatch (const RenderOptions& options)
{
    const auto tool = DefaultPlugin::runningExecutable().getFullPathName();
    const auto total = options.batchInputs.size();
    const auto showProgress = isatty (STDERR_FILENO) != 0;
    std::vector<RunningRender> running;
    size_t next = 0, finished = 0, failed = 0;

    while (finished < total)
    {
        while (running.size() < (size_t) options.jobs && next < total)
        {
            RunningRender render { options.batchInputs[next], options.outputFolder.getChildFile (options.batchInputs[next].getFileName()),
                                   std::make_unique<juce::ChildProcess>() };
            juce::StringArray command { tool };
            command.addArray (options.optionArguments);
            command.add (render.input.getFullPathName());
            command.add (render.output.getFullPathName());

            if (render.process->start (command))
                running.push_back (std::move (render));
            else
            {
                std::cout << "failed: " << render.input.getFullPathName() << ": cannot start " << tool << std::endl;
                ++finished;
                ++failed;
            }

            ++next;
        }

        juce::Thread::sleep (10);

        for (auto it = running.begin(); it != running.end();)
        {
            if (it->process->isRunning())
            {
                ++it;
                continue;
            }

            const auto output = it->process->readAllProcessOutput();
            const auto exitCode = it->process->getExitCode();

            if (exitCode == 0)
                std::cout << "ok: " << it->input.getFullPathName() << " -> " << it->output.getFullPathName() << std::endl;
            else
            {
                std::cout << "failed: " << it->input.getFullPathName() << ": " << reasonFrom (output, exitCode) << std::endl;
                ++failed;
            }

            ++finished;
            it = running.erase (it);
        }

        if (showProgress)
            std::cerr << "\rrendering: " << finished << " of " << total << " files done, " << running.size() << " running"
                      << (finished == total ? "\n" : "") << std::flush;
    }

    std::cout << (total - failed) << " rendered, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
