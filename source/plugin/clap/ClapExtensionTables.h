#pragma once

#include <clap/plugin.h>

class ClapInstance;

/** The C function tables a host calls: the plug-in's own and those of every extension it
    offers, each entry passing the call to the ClapInstance behind the plug-in pointer (with
    nothing thrown back to the host). */
namespace ClapExtensionTables
{
/** The plug-in's table for a new instance. */
clap_plugin_t pluginFor (const clap_plugin_descriptor_t& descriptor, ClapInstance* instance) noexcept;

/** The extension of that ID, or nullptr for one Vendrill does not offer. */
const void* find (const char* id) noexcept;
} // namespace ClapExtensionTables
