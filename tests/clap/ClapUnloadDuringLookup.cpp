// vendrill_clap_unload_during_lookup PLUGIN.clap LOOKUP_LOG
//
// A host that unloads the CLAP plug-in while its editor's update check is still looking the
// maker's name up: creates an instance and its editor in a window (on the display in DISPLAY),
// waits until the lookup has started (the slow name lookup, preloaded, notes it in LOOKUP_LOG),
// destroys both, deinitialises and unloads the library, then lives on past the lookup's end.
// A callback into the unloaded code would end the process before.
#include "clap/ClapTestHost.h"
#include "update/SlowNameLookup.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
bool lookupStarted (const std::string& log)
{
    std::ifstream file (log);
    std::string line;
    return std::getline (file, line) && line == "started";
}

bool isMapped (const std::string& library)
{
    std::ifstream maps ("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find (library) != std::string::npos;
}

int reportXError (Display*, XErrorEvent*) { return 0; }

/** The instance and its editor until the editor's update check is looking the name up. */
bool openAndCloseDuringLookup (const ClapTestHost::Module& module, const std::string& log, Window parent)
{
    ClapTestHost::Instance instance (module, ClapTestHost::vendrillId);
    const auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);

    if (! instance.isCreated() || gui == nullptr || ! gui->create (instance.plugin, CLAP_WINDOW_API_X11, false))
        return false;

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    gui->set_parent (instance.plugin, &window);
    gui->show (instance.plugin);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! lookupStarted (log) && std::chrono::steady_clock::now() < end)
        instance.runTimersAndDescriptors (10);

    gui->destroy (instance.plugin);
    return lookupStarted (log);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: vendrill_clap_unload_during_lookup PLUGIN.clap LOOKUP_LOG" << std::endl;
        return 2;
    }

    // Only a lookup of this run counts.
    std::remove (argv[2]);

    XSetErrorHandler (reportXError);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::cerr << "no X display" << std::endl;
        return 1;
    }

    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 540, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    {
        const ClapTestHost::Module module (argv[1]);

        if (! module.isLoaded())
        {
            std::cerr << "FAIL: " << module.error << std::endl;
            return 1;
        }

        if (! openAndCloseDuringLookup (module, argv[2], parent))
        {
            std::cerr << "FAIL: the editor's update check never looked the maker's name up" << std::endl;
            return 1;
        }
    }

    std::cout << "the plug-in is gone, its library " << (isMapped (argv[1]) ? "still mapped" : "unloaded") << std::endl;
    std::this_thread::sleep_for (std::chrono::seconds (SlowNameLookup::seconds + 1));
    std::cout << "the host lived past the lookup" << std::endl;
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return 0;
}
