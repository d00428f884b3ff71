#pragma once

#include <clap/host.h>

/** The host's extension with that ID, or null where the host offers none or gives no way to
    ask (a host whose get_extension is missing). Any thread the extension's calls allow. */
template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id) noexcept
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}
