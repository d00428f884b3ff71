#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapInstance.h"
#include "ClapEditorHost.h"
#include "ClapExtensionTables.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <cmath>

namespace
{
struct PortsConfig
{
    clap_id id;
    const char* name;
    int numChannels;
    const char* portType;
};

/** The layouts the processor accepts (isBusesLayoutSupported), stereo first as the default. */
constexpr PortsConfig portsConfigs[] { { 2, "Stereo", 2, CLAP_PORT_STEREO }, { 1, "Mono", 1, CLAP_PORT_MONO } };

const PortsConfig& configFor (int numChannels) { return numChannels == 1 ? portsConfigs[1] : portsConfigs[0]; }
} // namespace

ClapInstance::ClapInstance (const clap_host_t& hostIn, const clap_plugin_descriptor_t& descriptor) :
    host (hostIn),
    plugin (ClapExtensionTables::pluginFor (descriptor, this))
{
}

ClapInstance::~ClapInstance()
{
    // The editor first: when the last editor a host drives closes, JUCE's own message thread
    // takes the messages back, and it is held while the parameters and the processor go.
    editor.reset();
    const juce::MessageManagerLock lock;
    parameters.reset();
    processor.reset();
}

bool ClapInstance::init()
{
    const juce::MessageManagerLock lock;
    processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Undefined);

    if (processor == nullptr)
        return false;

    parameters = std::make_unique<ClapParameters> (*processor, host);
    hostTail = static_cast<const clap_host_tail_t*> (host.get_extension (&host, CLAP_EXT_TAIL));
    return true;
}

bool ClapInstance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > longestBlock || minFrames > maxFrames)
        return false;

    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor->setBusesLayout (layout))
        return false;

    rate = sampleRate;
    blockCapacity = maxFrames;
    scratch.setSize (numChannels, (int) maxFrames);
    processor->setRateAndBufferSizeDetails (rate, (int) blockCapacity);
    processor->prepareToPlay (rate, (int) blockCapacity);
    updateTail();
    active = true;
    return true;
}

void ClapInstance::deactivate()
{
    if (! active)
        return;

    active = false;
    processor->releaseResources();
}

void ClapInstance::reset() noexcept
{
    // A preparation at the same rate and block size allocates nothing: the reverb, the filter
    // and the glides are cleared in place.
    if (active)
        processor->prepareToPlay (rate, (int) blockCapacity);
}

bool ClapInstance::updateTail() noexcept
{
    // As JUCE's VST3 wrapper reports it: the nearest whole sample, an endless tail as such.
    const auto samples = std::round (processor->getTailLengthSeconds() * rate);
    const auto clamped = (uint32_t) juce::jlimit (0.0, (double) INT32_MAX, std::isnan (samples) ? 0.0 : samples);
    return tail.exchange (clamped, std::memory_order_relaxed) != clamped;
}

uint32_t ClapInstance::audioPortCount (bool) const noexcept { return 1; }

bool ClapInstance::audioPortInfo (uint32_t index, bool isInput, clap_audio_port_info_t& info) const noexcept
{
    if (index != 0)
        return false;

    const auto& config = configFor (numChannels);
    info = {};
    info.id = 0;
    juce::String (isInput ? "Input" : "Output").copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) config.numChannels;
    info.port_type = config.portType;
    info.in_place_pair = 0;
    return true;
}

uint32_t ClapInstance::audioPortsConfigCount() const noexcept { return (uint32_t) std::size (portsConfigs); }

bool ClapInstance::audioPortsConfig (uint32_t index, clap_audio_ports_config_t& config) const noexcept
{
    if (index >= audioPortsConfigCount())
        return false;

    const auto& chosen = portsConfigs[index];
    config = {};
    config.id = chosen.id;
    juce::String (chosen.name).copyToUTF8 (config.name, sizeof (config.name));
    config.input_port_count = config.output_port_count = 1;
    config.has_main_input = config.has_main_output = true;
    config.main_input_channel_count = config.main_output_channel_count = (uint32_t) chosen.numChannels;
    config.main_input_port_type = config.main_output_port_type = chosen.portType;
    return true;
}

bool ClapInstance::selectAudioPortsConfig (clap_id id)
{
    if (active)
        return false;

    for (const auto& config : portsConfigs)
    {
        if (config.id == id)
        {
            numChannels = config.numChannels;
            return true;
        }
    }

    return false;
}

bool ClapInstance::createEditor()
{
    if (editor != nullptr)
        return false;

    editor = std::make_unique<ClapEditorHost> (*processor, host);
    return true;
}

void ClapInstance::destroyEditor() { editor.reset(); }
