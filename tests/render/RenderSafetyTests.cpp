// vendrill-render run as a process on real folders: links, hard links, clashing and odd names,
// crashing plug-ins, signals, and the output formats. Whatever happens, no file that existed
// before changes unless it is the output asked for, and an output folder holds complete
// outputs only.
#include "helpers/ChildProcessRun.h"
#include "helpers/SignalHelpers.h"
#include "render/RenderToolFixture.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace
{
namespace fs = std::filesystem;

/** Every entry under the folder (hidden ones too), links not followed: what a file holds, where
    a link points, or that it is a folder. */
std::map<std::string, std::string> treeOf (const fs::path& root)
{
    std::map<std::string, std::string> tree;

    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto relative = fs::relative (entry.path(), root).string();

        if (entry.is_symlink())
            tree[relative] = "link to " + fs::read_symlink (entry.path()).string();
        else if (entry.is_directory())
            tree[relative] = "folder";
        else
        {
            std::ifstream in (entry.path(), std::ios::binary);
            tree[relative] = std::string (std::istreambuf_iterator<char> (in), {});
        }
    }

    return tree;
}

bool isEmptyFolder (const fs::path& folder) { return fs::is_directory (folder) && fs::is_empty (folder); }

struct FileSystemCase
{
    const char* what;
    std::vector<std::string> arguments; // paths relative to the scratch folder
    int exitCode;
};

/** Outputs and snapshots that would be an input by another path, folders that are or hold the
    output folder, two inputs for one output name: each is refused before anything is written,
    and every file is left byte for byte as it was. The last case renders, as a control. */
TEST_F (RenderToolFixture, FileSystemCasesReplaceNoFile)
{
    const fs::path root = folder.getFile().getFullPathName().toStdString();
    fs::create_directories (root / "real" / "sub");
    fs::create_directories (root / "day1");
    fs::create_directories (root / "day2");
    const auto take = [&] (const fs::path& where, int seed)
    { writeInput ("take.tmp", signals::noise (2, 2000, seed), 16).moveFileTo (juce::File (where.string())); };
    take (root / "real" / "a.wav", 1);
    take (root / "real" / "sub" / "b.wav", 2);
    take (root / "day1" / "x.wav", 3);
    take (root / "day2" / "x.wav", 4);
    take (root / "take.wav", 5);
    fs::create_directory_symlink ("real", root / "alias");
    fs::create_directory_symlink ("alias", root / "chain1");
    fs::create_directory_symlink ("chain1", root / "chain");
    fs::create_directory_symlink ("real/sub", root / "deep");
    fs::create_hard_link (root / "real" / "a.wav", root / "hard.wav");
    fs::create_hard_link (root / "real" / "sub" / "b.wav", root / "b.wav");
    fs::create_symlink ("real/a.wav", root / "pic.png");
    std::ofstream (root / "existing.png") << "an earlier snapshot";
    std::ofstream (root / "shot.png") << "an earlier snapshot";
    fs::create_symlink ("shot.png", root / "shot.wav");
    fs::create_directories (root / "q\xff" / "sub");
    fs::create_directory_symlink ("q\xff/sub", root / "odd");

    const FileSystemCase cases[] {
        { "output through a folder link", { "real/a.wav", "alias/a.wav" }, 2 },
        { "output through a chain of links", { "real/a.wav", "chain/a.wav" }, 2 },
        { "output through a link and ..", { "alias/a.wav", "deep/../a.wav" }, 2 },
        { "output through .. in the path", { "real/a.wav", "real/sub/../a.wav" }, 2 },
        { "output a hard link of the input", { "hard.wav", "real/a.wav" }, 2 },
        { "batch output folder is an input folder by a link", { "alias/sub/", "real/sub/" }, 2 },
        { "batch output folder inside an input folder", { "real/", "chain/out/" }, 2 },
        { "batch output folder to be made, through a link and ..", { "real/", "deep/../new/" }, 2 },
        { "output through a link to a folder not named in UTF-8, and ..", { "real/a.wav", "odd/../out.wav" }, 2 },
        { "batch output a hard link of an input", { "real/sub/b.wav", "./" }, 2 },
        { "batch with two inputs of one name", { "day1/", "day2/", "out/" }, 2 },
        { "batch with one input twice", { "day1/x.wav", "day1/", "out/" }, 2 },
        { "snapshot not a .png", { "--snapshot", "take.wav", "real/a.wav", "new.wav" }, 2 },
        { "snapshot not a .png, named as the output", { "--snapshot", "new.wav", "real/a.wav", "new.wav" }, 2 },
        { "snapshot is the output by a link", { "--overwrite", "--snapshot", "shot.png", "real/a.wav", "shot.wav" }, 2 },
        { "snapshot a link to the input", { "--overwrite", "--snapshot", "pic.png", "real/a.wav", "new.wav" }, 2 },
        { "snapshot over a file without --overwrite", { "--snapshot", "existing.png", "real/a.wav", "new.wav" }, 2 },
        { "a new output and snapshot", { "--snapshot", "new.png", "real/a.wav", "new.wav" }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto before = treeOf (root);
        std::vector<std::string> command { VENDRILL_RENDER_TOOL };
        for (const auto& argument : c.arguments)
            command.push_back (argument.rfind ("--", 0) == 0 ? argument : (root / argument).string());

        const auto run = runChildProcessWithBytes (command);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << "\n" << run.output;

        const auto after = treeOf (root);
        for (const auto& [path, contents] : before)
            EXPECT_TRUE (after.count (path) != 0 && after.at (path) == contents) << c.what << ": " << path << " changed";

        if (c.exitCode != 0)
            EXPECT_EQ (after.size(), before.size()) << c.what << ": a file was written";
        else
            EXPECT_TRUE (after.count ("new.wav") != 0 && after.count ("new.png") != 0) << c.what;
    }
}

/** A bundle in the folder around the plug-in that dies as it loads; nothing when it cannot be made. */
juce::File crashingBundle (const juce::File& folder)
{
    utsname machine {};
    uname (&machine);
    const auto bundle = folder.getChildFile ("Crashing.vst3");
    const auto binary =
        bundle.getChildFile ("Contents").getChildFile (juce::String (machine.machine) + "-linux").getChildFile ("Crashing.so");
    binary.getParentDirectory().createDirectory();
    return juce::File (VENDRILL_CRASHING_PLUGIN).copyFileTo (binary) ? bundle : juce::File();
}

/** A plug-in bundle that dies as it loads, by a signal the render can catch (SIGSEGV) and by
    one it cannot (SIGKILL, as from the out-of-memory killer): every file is reported failed with
    the signal, the exit says so, and the output folder is left empty. */
TEST_F (RenderToolFixture, BatchReportsACrashedRenderAsFailedAndLeavesNothing)
{
    const auto bundle = crashingBundle (fixtures.getFile());
    ASSERT_TRUE (bundle.exists());

    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("a.tmp", signals::noise (2, 2000), 16).moveFileTo (stems.getChildFile ("a.wav"));
    writeInput ("b.tmp", signals::noise (1, 2000), 24).moveFileTo (stems.getChildFile ("b.wav"));

    for (const auto signal : { SIGSEGV, SIGKILL })
    {
        const auto out = file ("out-" + juce::String (signal));
        setenv ("VENDRILL_CRASH_SIGNAL", juce::String (signal).toRawUTF8(), 1);
        const auto run =
            render ({ "--jobs", "2", "--plugin", bundle.getFullPathName(), stems.getFullPathName(), out.getFullPathName() + "/" });
        unsetenv ("VENDRILL_CRASH_SIGNAL");

        EXPECT_EQ (run.exitCode, 1) << run.output;
        for (auto* name : { "a.wav", "b.wav" })
            EXPECT_TRUE (run.output.contains ("failed: " + stems.getChildFile (name).getFullPathName() + ": crashed: signal " +
                                              juce::String (signal)))
                << run.output;
        EXPECT_TRUE (run.output.contains ("0 rendered, 2 failed")) << run.output;
        EXPECT_TRUE (isEmptyFolder (out.getFullPathName().toStdString())) << "signal " << signal;
    }
}

/** Starts the tool with its output discarded, optionally with a signal ignored as nohup does;
    returns its process id. */
pid_t startTool (const juce::StringArray& arguments, int ignoredSignal = 0)
{
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());

    return startToolProcess (strings,
                             [ignoredSignal]
                             {
                                 if (ignoredSignal != 0)
                                     signal (ignoredSignal, SIG_IGN);
                             });
}

bool holdsAHiddenFile (const fs::path& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator (folder, ignored))
        if (entry.path().filename().string()[0] == '.')
            return true;
    return false;
}

/** Whether any running process has the text in its command line. */
bool anyProcessMentions (const std::string& text)
{
    for (const auto& entry : fs::directory_iterator ("/proc"))
    {
        std::ifstream in (entry.path() / "cmdline", std::ios::binary);
        const std::string line (std::istreambuf_iterator<char> (in), {});
        if (line.find (text) != std::string::npos)
            return true;
    }
    return false;
}

/** SIGINT, SIGTERM, SIGHUP and SIGQUIT in the middle of a long render, alone and in a batch of two at
    once: the tool ends by the same signal, no child of the batch renders on, and the output
    folder is left empty. A batch killed by SIGKILL leaves the same: its renders are stopped. */
TEST_F (RenderToolFixture, SignalsStopTheRenderAndLeaveAnEmptyOutputFolder)
{
    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("a.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("a.wav"));
    writeInput ("b.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("b.wav"));

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL })
        for (const auto batch : { false, true })
        {
            if (signal == SIGKILL && ! batch)
                continue; // nothing can clean up after its own SIGKILL: its hidden scratch file stays

            const auto out = file ("out-" + juce::String (signal) + (batch ? "-batch" : ""));
            out.createDirectory();
            const auto pid = batch ? startTool ({ "--jobs", "2", "--tail", "600", stems.getFullPathName(), out.getFullPathName() + "/" })
                                   : startTool ({ "--tail", "600", stems.getChildFile ("a.wav").getFullPathName(),
                                                  out.getChildFile ("long.wav").getFullPathName() });
            const fs::path outPath = out.getFullPathName().toStdString();

            for (int waited = 0; waited < 30000 && ! holdsAHiddenFile (outPath); waited += 10)
                juce::Thread::sleep (10);

            ASSERT_TRUE (holdsAHiddenFile (outPath)) << "the render never started writing";
            kill (pid, signal);

            int status = 0;
            for (int waited = 0; waited < 30000 && waitpid (pid, &status, WNOHANG) == 0; waited += 10)
                juce::Thread::sleep (10);

            const auto what = "signal " + std::to_string (signal) + (batch ? " to a batch" : " to one render");
            // Dead by the signal itself (a shell shows 128 + its number), so a shell loop stops.
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << what << ": status " << status;

            // A killed batch cannot wait for its renders: they are told to stop as it dies.
            for (int waited = 0; waited < 10000 && anyProcessMentions (outPath.string()); waited += 10)
                juce::Thread::sleep (10);
            EXPECT_FALSE (anyProcessMentions (outPath.string())) << what << ": a render goes on";
            EXPECT_TRUE (isEmptyFolder (outPath)) << what;
        }
}

/** The children of the batch process, found by their parent process id. */
std::vector<pid_t> childrenOf (pid_t parent)
{
    std::vector<pid_t> children;

    for (const auto& entry : fs::directory_iterator ("/proc"))
    {
        if (! std::isdigit ((unsigned char) entry.path().filename().string()[0]))
            continue;

        std::ifstream in (entry.path() / "stat");
        const std::string line (std::istreambuf_iterator<char> (in), {});
        const auto afterName = line.rfind (')'); // the name in parentheses may hold anything
        char state = 0;
        int parentId = 0;
        if (afterName != std::string::npos && std::sscanf (line.c_str() + afterName + 1, " %c %d", &state, &parentId) == 2 &&
            parentId == parent)
            children.push_back (std::stoi (line));
    }

    return children;
}

/** What the process's descriptors above 2 are open on ("socket:[1234]", a path), as /proc shows. */
std::set<std::string> openFilesOf (pid_t pid)
{
    std::set<std::string> open;
    std::error_code ignored;

    for (const auto& entry : fs::directory_iterator ("/proc/" + std::to_string (pid) + "/fd", ignored))
        if (std::stoi (entry.path().filename().string()) > 2)
            open.insert (fs::read_symlink (entry.path(), ignored).string());

    return open;
}

/** Waits at most ten seconds for the process to end; its wait status, or -1 while it runs on. */
int waitedStatus (pid_t pid)
{
    int status = 0;
    for (int waited = 0; waited < 10000; waited += 10)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            return status;
        juce::Thread::sleep (10);
    }
    return -1;
}

/** A batch's renders hold none of the batch's own open files (its message queue's sockets); a
    batch whose renders were stopped (SIGSTOP, Ctrl-Z to one of them) still ends on SIGTERM,
    leaving nothing; a signal ignored when the tool started (nohup) stays ignored, and the
    others still stop it. */
TEST_F (RenderToolFixture, StoppedRendersAndIgnoredSignals)
{
    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("a.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("a.wav"));
    writeInput ("b.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile ("b.wav"));
    const auto out = file ("out");
    out.createDirectory();
    const fs::path outPath = out.getFullPathName().toStdString();
    const auto waitForScratch = [&]
    {
        for (int waited = 0; waited < 30000 && ! holdsAHiddenFile (outPath); waited += 10)
            juce::Thread::sleep (10);
        return holdsAHiddenFile (outPath);
    };

    const auto batch = startTool ({ "--jobs", "2", "--tail", "600", stems.getFullPathName(), out.getFullPathName() + "/" });
    ASSERT_TRUE (waitForScratch()) << "the batch never started writing";
    const auto children = childrenOf (batch);
    EXPECT_FALSE (children.empty());
    const auto batchFiles = openFilesOf (batch);
    EXPECT_FALSE (batchFiles.empty());
    for (const auto child : children)
        for (const auto& open : openFilesOf (child))
            EXPECT_TRUE (open.rfind ("socket:", 0) != 0 || batchFiles.count (open) == 0) << "a render holds the batch's " << open;
    for (const auto child : children)
        kill (child, SIGSTOP);
    kill (batch, SIGTERM);
    const auto status = waitedStatus (batch);
    if (status == -1)
    {
        for (const auto child : children)
            kill (child, SIGKILL);
        kill (batch, SIGKILL);
        waitpid (batch, nullptr, 0);
    }
    EXPECT_TRUE (status != -1 && WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM) << "status " << status;
    EXPECT_TRUE (isEmptyFolder (outPath));

    const auto single = startTool (
        { "--tail", "600", stems.getChildFile ("a.wav").getFullPathName(), out.getChildFile ("long.wav").getFullPathName() }, SIGHUP);
    ASSERT_TRUE (waitForScratch()) << "the render never started writing";
    kill (single, SIGHUP);
    juce::Thread::sleep (300);
    EXPECT_EQ (waitpid (single, nullptr, WNOHANG), 0) << "an ignored SIGHUP stopped the render";
    kill (single, SIGINT);
    const auto singleStatus = waitedStatus (single);
    if (singleStatus == -1)
    {
        kill (single, SIGKILL);
        waitpid (single, nullptr, 0);
    }
    EXPECT_TRUE (singleStatus != -1 && WIFSIGNALED (singleStatus) && WTERMSIG (singleStatus) == SIGINT) << "status " << singleStatus;
    EXPECT_TRUE (isEmptyFolder (outPath));
}

/** After a render of a batch is killed, the batch removes what the render left (a hidden
    ".NAME.vendrill-PID-" name, eight lowercase hex digits, ".part") and nothing else: a user's
    files with names like it stay. */
TEST_F (RenderToolFixture, ABatchRemovesOnlyTheScratchFilesAKilledRenderLeft)
{
    const auto bundle = crashingBundle (fixtures.getFile());
    ASSERT_TRUE (bundle.exists());
    const auto stems = file ("stems");
    stems.createDirectory();
    writeInput ("a.tmp", signals::noise (2, 2000), 16).moveFileTo (stems.getChildFile ("a.wav"));
    const auto out = file ("out");
    out.createDirectory();
    const auto go = file ("crash now");

    setenv ("VENDRILL_CRASH_SIGNAL", juce::String (SIGKILL).toRawUTF8(), 1);
    setenv ("VENDRILL_CRASH_WHEN", go.getFullPathName().toRawUTF8(), 1);
    const auto batch = startTool ({ "--plugin", bundle.getFullPathName(), stems.getFullPathName(), out.getFullPathName() + "/" });
    unsetenv ("VENDRILL_CRASH_SIGNAL");
    unsetenv ("VENDRILL_CRASH_WHEN");

    std::vector<pid_t> children;
    for (int waited = 0; waited < 10000 && (children = childrenOf (batch)).empty(); waited += 10)
        juce::Thread::sleep (10);
    ASSERT_EQ (children.size(), 1u);

    const auto prefix = ".a.wav.vendrill-" + std::to_string (children[0]) + "-";
    const std::set<std::string> users { prefix + "my-backup.part", prefix + "0123ABCD.part", prefix + "0123abc.part",
                                        prefix + "0123abcde.part", prefix + "0123abcd.part.old" };
    for (const auto& name : users)
        std::ofstream (out.getChildFile (name).getFullPathName().toStdString()) << "a user's file";
    std::ofstream (out.getChildFile (prefix + "0123abcd.part").getFullPathName().toStdString()) << "a killed render's scratch";
    ASSERT_TRUE (go.create());

    const auto status = waitedStatus (batch);
    if (status == -1)
    {
        kill (batch, SIGKILL);
        waitpid (batch, nullptr, 0);
    }
    EXPECT_TRUE (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 1) << "status " << status;

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator (out.getFullPathName().toStdString()))
        left.insert (entry.path().filename().string());
    EXPECT_EQ (left, users);
}

/** A write over the file size limit (ulimit -f, a quota) fails like a full disk: exit 1 with
    the reason, the earlier output kept, no scratch file left (rather than death by SIGXFSZ). */
TEST_F (RenderToolFixture, AWriteOverTheFileSizeLimitFailsAndKeepsTheEarlierOutput)
{
    const auto small = file ("limited");
    small.createDirectory();
    const auto output = small.getChildFile ("out.wav");
    const auto script = "echo earlier > '" + output.getFullPathName() + "'; ulimit -f 64; " + VENDRILL_RENDER_TOOL +
                        " --overwrite --tail 10 '" + output.getFullPathName() + "'; echo \"status $?\"; cat '" + output.getFullPathName() +
                        "'; echo \"files $(ls -A '" + small.getFullPathName() + "' | wc -l)\"";
    const auto run = runChildProcess ({ "/bin/sh", "-c", script });

    EXPECT_TRUE (run.output.contains ("status 1")) << run.output;
    EXPECT_TRUE (run.output.contains ("writing " + output.getFullPathName() + " failed: File too large")) << run.output;
    EXPECT_TRUE (run.output.contains ("\nearlier\n")) << "the earlier output is lost\n" << run.output;
    EXPECT_TRUE (run.output.contains ("files 1")) << "a partial file is left\n" << run.output;
}

/** Names of two-byte characters up to 254 bytes render, and the scratch file's shortened name
    never ends inside a character: with the characters at even and at odd offsets, one of the
    two names is cut where a character would be split, whatever the length of the process id. */
TEST_F (RenderToolFixture, ScratchNamesOfLongNonAsciiNamesAreValidUtf8)
{
    const auto e = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const juce::StringArray names { juce::String::repeatedString (e, 125) + ".wav", "a" + juce::String::repeatedString (e, 124) + "a.wav" };
    const auto stems = file ("stems");
    stems.createDirectory();
    for (const auto& name : names)
    {
        ASSERT_EQ (name.getNumBytesAsUTF8(), 254u);
        writeInput ("in.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile (name));
    }

    const auto rendered = file ("rendered");
    const auto run = render ({ stems.getFullPathName(), rendered.getFullPathName() + "/" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    for (const auto& name : names)
        EXPECT_TRUE (rendered.getChildFile (name).existsAsFile()) << run.output;

    const auto out = file ("out");
    out.createDirectory();
    const fs::path outPath = out.getFullPathName().toStdString();
    const auto scratchNames = [&]
    {
        std::vector<std::string> hidden;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator (outPath, ignored))
            if (entry.path().filename().string()[0] == '.')
                hidden.push_back (entry.path().filename().string());
        return hidden;
    };
    const auto batch = startTool ({ "--jobs", "2", "--tail", "600", stems.getFullPathName(), out.getFullPathName() + "/" });
    for (int waited = 0; waited < 30000 && scratchNames().size() < 2; waited += 10)
        juce::Thread::sleep (10);
    const auto hidden = scratchNames();
    kill (batch, SIGTERM);
    if (waitedStatus (batch) == -1)
    {
        kill (batch, SIGKILL);
        waitpid (batch, nullptr, 0);
    }

    EXPECT_EQ (hidden.size(), 2u);
    for (const auto& name : hidden)
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.c_str(), (int) name.size())) << name;
}

/** "--" ends the options: what follows is a file, even "--help"; -h and --help ask for help
    only as options. Names up to the file system's 255 bytes are rendered (the scratch file's
    name is shortened to fit); a longer one fails with the file system's reason. */
TEST_F (RenderToolFixture, DoubleDashHelpAndNamesUpToTheLongest)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 2000), 16);
    input.copyFileTo (file ("--help"));
    const auto inFolder = [&] (const juce::String& arguments)
    {
        return runChildProcess (
            { "/bin/sh", "-c", "cd '" + folder.getFile().getFullPathName() + "' && exec " + VENDRILL_RENDER_TOOL + " " + arguments });
    };

    EXPECT_EQ (inFolder ("-- --help named.wav").exitCode, 0);
    EXPECT_TRUE (file ("named.wav").existsAsFile()) << "a file named --help after -- is an input";
    EXPECT_EQ (inFolder ("in.wav -- --out.wav").exitCode, 0);
    EXPECT_TRUE (file ("--out.wav").existsAsFile());
    const auto help = inFolder ("in.wav -h asked.wav");
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("usage: vendrill-render")) << help.output;
    EXPECT_FALSE (file ("asked.wav").exists());

    for (const auto length : { 234, 255, 256 })
    {
        const auto name = juce::String::repeatedString ("n", length - 4) + ".wav";
        const auto run = render ({ input.getFullPathName(), file (name).getFullPathName() });
        const auto fits = length <= 255;
        // Refused before anything is rendered, as a command line the tool cannot carry out.
        EXPECT_EQ (run.exitCode, fits ? 0 : 2) << length << "\n" << run.output;
        EXPECT_EQ (run.output.contains ("is 256 bytes long; a name in " + folder.getFile().getFullPathName() + " holds at most 255"), ! fits)
            << length << "\n" << run.output;
        EXPECT_EQ (file (name).existsAsFile(), fits) << length;
        EXPECT_FALSE (holdsAHiddenFile (folder.getFile().getFullPathName().toStdString())) << length;
    }
}

/** Run from a folder whose name is not UTF-8: names relative to it are refused with one line
    showing the folder's name escaped (JUCE would read it unchecked); absolute names render. */
TEST_F (RenderToolFixture, AWorkingFolderNamedInOtherBytesIsRefusedForRelativeNames)
{
    const auto root = folder.getFile().getFullPathName().toStdString();
    const auto odd = root + "/q\xff";
    ASSERT_EQ (mkdir (odd.c_str(), 0755), 0);
    writeInput ("in.wav", signals::noise (2, 2000), 16);
    const auto inOdd = [&] (const std::string& arguments) {
        return runChildProcessWithBytes ({ "/bin/sh", "-c", "cd '" + odd + "' && exec " + VENDRILL_RENDER_TOOL + " " + arguments });
    };

    const auto relative = inOdd ("../in.wav out.wav");
    EXPECT_EQ (relative.exitCode, 2) << relative.output;
    EXPECT_TRUE (relative.output.contains ("the working folder's name is not UTF-8")) << relative.output;
    EXPECT_TRUE (relative.output.contains ("q\\xff")) << relative.output;
    EXPECT_FALSE (fs::exists (odd + "/out.wav"));

    const auto absolute = inOdd ("'" + root + "/in.wav' '" + root + "/out.wav'");
    EXPECT_EQ (absolute.exitCode, 0) << absolute.output;
    EXPECT_TRUE (fs::exists (root + "/out.wav"));
}

/** Names a folder can hold that are not UTF-8 (an overlong form, a stray byte), one with
    control characters, hidden files, other extensions and a subfolder: each audio file is
    rendered or refused with a line that shows its name escaped, the summary says what the scan
    skipped, and a name given as an argument is refused with one line. */
TEST_F (RenderToolFixture, OddNamesAreRenderedOrRefusedByName)
{
    const fs::path odd = fixtures.getFile().getChildFile ("odd").getFullPathName().toStdString();
    fs::create_directories (odd / "sub");
    const auto take = writeInput ("take.wav", signals::noise (2, 2000), 16);
    for (const auto* name : { "a\xc0\x80.wav", "b\xff.flac", "tab\there.wav", "ok.wav", ".hidden.wav" })
        fs::copy_file (take.getFullPathName().toStdString(), odd / name);
    std::ofstream (odd / "notes.txt") << "not audio";
    const auto out = file ("out").getFullPathName().toStdString();

    const auto run = runChildProcessWithBytes ({ VENDRILL_RENDER_TOOL, odd.string() + "/", out + "/" });
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_FALSE (run.killedBySignal);
    for (const auto* shown : { "a\\xc0\\x80.wav", "b\\xff.flac" })
        EXPECT_TRUE (run.output.contains ("failed: " + juce::String (odd.string()) + "/" + shown + ": the name is not UTF-8"))
            << run.output;
    EXPECT_TRUE (run.output.contains ("ok: " + juce::String (odd.string()) + "/tab\\x09here.wav -> ")) << run.output;
    EXPECT_TRUE (run.output.contains ("2 rendered, 2 failed; skipped in the input folders: 1 hidden, 1 not .wav, .aif, .aiff or .flac, "
                                      "1 subfolders"))
        << run.output;
    EXPECT_TRUE (fs::exists (fs::path (out) / "ok.wav") && fs::exists (fs::path (out) / "tab\there.wav"));
    EXPECT_EQ (std::distance (fs::directory_iterator (out), fs::directory_iterator()), 2);

    const auto argument = runChildProcessWithBytes ({ VENDRILL_RENDER_TOOL, (odd / "a\xc0\x80.wav").string(), out + "/new.wav" });
    EXPECT_EQ (argument.exitCode, 2) << argument.output;
    EXPECT_TRUE (argument.output.contains ("not a UTF-8 name, cannot be read: " + juce::String (odd.string()) + "/a\\xc0\\x80.wav"))
        << argument.output;
}

/** Inputs of no frame and of one, with and without a tail: the render holds the input and the
    tail, and the snapshot ends (of an output of 0 or 1 frame too). */
TEST_F (RenderToolFixture, ZeroAndOneFrameInputsRenderTheirTail)
{
    for (const auto frames : { 0, 1 })
        for (const auto tailFrames : { 0, 2400 })
        {
            const auto name = juce::String (frames) + "-" + juce::String (tailFrames);
            const auto input = writeInput ("short" + name + ".wav", signals::noise (2, frames), 16);
            const auto output = file ("out" + name + ".wav");
            const auto run =
                render ({ "--tail", juce::String (tailFrames / 48000.0), "--snapshot", file ("window" + name + ".png").getFullPathName(),
                          input.getFullPathName(), output.getFullPathName() });
            ASSERT_EQ (run.exitCode, 0) << name << "\n" << run.output;
            EXPECT_EQ (read (output).audio.getNumSamples(), frames + tailFrames) << name;
            EXPECT_TRUE (file ("window" + name + ".png").existsAsFile()) << name;
        }
}

/** The sample width of any audio file JUCE reads; 0 when it cannot. */
int bitsOf (const juce::File& audio)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (audio));
    return reader == nullptr ? 0 : (int) reader->bitsPerSample;
}

/** Every input width to every output format, with each --bits: the width asked for when the
    format holds it (refused before anything is written when not), else the input's when the
    format holds it, else 24. The demo (32-bit float) goes to every format. */
TEST_F (RenderToolFixture, EveryOutputFormatIsWrittenForEveryInputWidth)
{
    const std::map<juce::String, std::vector<int>> held { { "wav", { 8, 16, 24, 32 } }, { "aiff", { 8, 16, 24 } }, { "flac", { 16, 24 } } };
    const auto holds = [&] (const juce::String& format, int bits)
    { return std::find (held.at (format).begin(), held.at (format).end(), bits) != held.at (format).end(); };

    for (const auto inputBits : { 8, 32 })
    {
        const auto input = writeInput ("in" + juce::String (inputBits) + ".wav", signals::noise (2, 3000), inputBits);

        for (const auto& [format, widths] : held)
            for (const auto asked : { 0, 16, 32 })
            {
                const auto output = file ("out" + juce::String (inputBits) + "-" + juce::String (asked) + "." + format);
                juce::StringArray arguments;
                if (asked != 0)
                    arguments.addArray ({ "--bits", juce::String (asked) });
                arguments.addArray ({ input.getFullPathName(), output.getFullPathName() });
                const auto run = render (arguments);
                const auto what = juce::String (inputBits) + "-bit input to " + format + " with --bits " + juce::String (asked);

                if (asked != 0 && ! holds (format, asked))
                {
                    EXPECT_EQ (run.exitCode, 2) << what << "\n" << run.output;
                    EXPECT_FALSE (output.exists()) << what;
                    continue;
                }

                ASSERT_EQ (run.exitCode, 0) << what << "\n" << run.output;
                EXPECT_EQ (bitsOf (output), asked != 0 ? asked : holds (format, inputBits) ? inputBits : 24) << what;
            }
    }

    for (const auto* format : { "wav", "aiff", "flac" })
    {
        const auto demo = file (juce::String ("demo.") + format);
        ASSERT_EQ (render ({ demo.getFullPathName() }).exitCode, 0) << format;
        EXPECT_EQ (bitsOf (demo), juce::String (format) == "wav" ? 32 : 24) << format;
    }
}

/** A replaced output keeps the permission bits the user gave it, as cp does: read, write and
    run, never setuid, setgid or sticky. */
TEST_F (RenderToolFixture, AReplacedOutputKeepsItsPermissions)
{
    const auto input = writeInput ("in.wav", signals::noise (2, 2000), 16);
    const auto output = file ("out.wav");

    for (const auto& [given, kept] : { std::pair (0640u, 0640u), std::pair (06755u, 0755u), std::pair (01644u, 0644u) })
    {
        output.replaceWithText ("an earlier render");
        chmod (output.getFullPathName().toRawUTF8(), given);

        ASSERT_EQ (render ({ input.getFullPathName(), output.getFullPathName() }).exitCode, 0);
        struct stat info
        {
        };
        stat (output.getFullPathName().toRawUTF8(), &info);
        EXPECT_EQ (info.st_mode & 07777, kept) << std::oct << given;
        EXPECT_GT (read (output).audio.getNumSamples(), 0);
    }
}

/** What lies in the output folder under names like the scratch files' (a stale one a killed
    render left, whose process id comes round again, as 1 does in every container; a link
    planted to a file elsewhere) is never written through or appended to: the tool runs as
    process 1 of a process namespace of its own, the output is the same as elsewhere, and the
    planted file and the link's target are left as they were. Needs root for the namespace. */
TEST_F (RenderToolFixture, PlantedScratchNamesAreNeverWrittenThrough)
{
    if (runChildProcess ({ "/usr/bin/unshare", "-pf", "/bin/true" }).exitCode != 0)
        GTEST_SKIP() << "no process namespace for this user";

    const fs::path root = folder.getFile().getFullPathName().toStdString();
    fs::create_directories (root / "out");
    std::ofstream (root / "victim") << "not to be touched";
    chmod ((root / "victim").c_str(), 0644);
    std::ofstream (root / "out" / ".stale.wav.vendrill-1.part") << "a killed render's scratch";
    fs::create_symlink (root / "victim", root / "out" / ".linked.wav.vendrill-1.part");
    ASSERT_EQ (render ({ file ("reference.wav").getFullPathName() }).exitCode, 0);
    const auto before = treeOf (root / "out");

    for (const auto* name : { "stale.wav", "linked.wav" })
    {
        const auto output = (root / "out" / name).string();
        const auto run = runChildProcess ({ "/usr/bin/unshare", "-pf", VENDRILL_RENDER_TOOL, output });
        EXPECT_EQ (run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_TRUE (sameAudio (juce::File (output), file ("reference.wav"))) << name;
        EXPECT_EQ (fs::file_size (output), fs::file_size (root / "reference.wav")) << name;
    }

    auto after = treeOf (root / "out");
    after.erase ("stale.wav");
    after.erase ("linked.wav");
    EXPECT_EQ (after, before);
    std::ifstream victim (root / "victim");
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (victim), {}), "not to be touched");
    struct stat info
    {
    };
    stat ((root / "victim").c_str(), &info);
    EXPECT_EQ (info.st_mode & 07777, 0644u);
}
} // namespace

namespace
{
/** A batch on a terminal (script(1) gives it one): the progress line is cleared before each
    result line and the summary, so no result starts in the middle of a progress line. */
TEST_F (RenderToolFixture, ProgressOnATerminalNeverRunsIntoResultLines)
{
    const auto stems = file ("stems");
    stems.createDirectory();
    for (auto* name : { "a.wav", "b.wav", "c.wav" })
        writeInput ("take.tmp", signals::noise (2, 4000), 16).moveFileTo (stems.getChildFile (name));

    const auto command = juce::String (VENDRILL_RENDER_TOOL) + " --jobs 1 --tail 1 '" + stems.getFullPathName() + "' '" +
                         file ("out").getFullPathName() + "/'";
    const auto run = runChildProcess ({ "/usr/bin/script", "-qec", command, "/dev/null" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (run.output.contains ("rendering: ")) << "no progress was drawn:\n" << run.output;

    int results = 0;
    for (auto* start : { "ok: ", "3 rendered" })
        for (int at = run.output.indexOf (start); at >= 0; at = run.output.indexOf (at + 1, start), ++results)
        {
            const auto before = run.output.substring (0, at);
            EXPECT_TRUE (before.isEmpty() || before.endsWith ("\n") || before.endsWith ("\r\x1b[K"))
                << "a result line starts after: " << before.getLastCharacters (60).replace ("\r", "\\r").replace ("\x1b", "\\e");
        }
    EXPECT_EQ (results, 4);
}
} // namespace

namespace
{
/** A folder bind-mounted elsewhere (in a mount namespace of the test's own, so nothing outside
    it sees the mount): an output through the mount is the input, and an output folder in the
    mount lies inside the input folder. Needs root (as the CI runs) for the namespace. */
TEST_F (RenderToolFixture, BindMountsCountAsTheSameFiles)
{
    const auto real = file ("real"), mounted = file ("mounted");
    real.createDirectory();
    mounted.createDirectory();
    const auto input = real.getChildFile ("a.wav");
    writeInput ("take.tmp", signals::noise (2, 2000), 16).moveFileTo (input);
    juce::MemoryBlock before;
    input.loadFileAsData (before);

    if (runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/true" }).exitCode != 0)
        GTEST_SKIP() << "no mount namespace for this user";

    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName() + "'"; };
    const auto tool = juce::String (VENDRILL_RENDER_TOOL);
    const auto script = "mount --bind " + quoted (real) + " " + quoted (mounted) + " || exit 99; " + tool + " " + quoted (input) + " " +
                        quoted (mounted.getChildFile ("a.wav")) + "; one=$?; " + tool + " " + quoted (real) + " " +
                        quoted (mounted.getChildFile ("out")) + "/; echo \"statuses $one $?\"";
    const auto run = runChildProcess ({ "/usr/bin/unshare", "-m", "/bin/sh", "-c", script });

    EXPECT_TRUE (run.output.contains ("statuses 2 2")) << run.output;
    EXPECT_TRUE (run.output.contains ("the output would overwrite the input")) << run.output;
    EXPECT_TRUE (run.output.contains ("lies inside the input folder")) << run.output;
    juce::MemoryBlock after;
    input.loadFileAsData (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (real.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}
} // namespace
