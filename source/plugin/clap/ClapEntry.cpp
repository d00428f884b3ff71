/*
 * Leads a host from the library's one exported symbol to a running plug-in. The entry answers the
 * factory ID with a factory, which lists a single descriptor and builds a ClapInstance for a
 * matching plug-in ID. Descriptor, factory and entry are constants of static lifetime, so the
 * pointers the host keeps outlast every instance.
 */
#include "ClapInstance.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

/** The CLAP entry point: one plug-in, Vendrill, with the identity the other formats declare. */
namespace
{
// The closing null ends the list, as the descriptor carries no count.
const char* const features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_STEREO,
                               CLAP_PLUGIN_FEATURE_MONO, nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    VENDRILL_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    JucePlugin_ManufacturerWebsite,
    JucePlugin_VersionString,
    JucePlugin_Desc,
    const_cast<const char**> (features),
};

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
    {
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0 ||
            ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // The host owns the new instance through the returned table, whose destroy deletes it; a
        // throwing constructor gives null.
        return guardedCall<const clap_plugin_t*> (nullptr, [&] { return (new ClapInstance (*host, descriptor))->clapPlugin(); });
    },
};
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* factoryId) -> const void*
    { return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
