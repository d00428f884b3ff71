#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ClapInstance.h"
#include "ClapEditorHost.h"
#include "ClapExtensionTables.h"
#include "ClapHostExtension.h"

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
    // A second init is refused with nothing changed: the parameters listen to the processor.
    if (isInitialised())
        return false;

    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);

    if (! isOnMainThread())
        return false;

    const juce::MessageManagerLock lock;
    auto created = std::unique_ptr<juce::AudioProcessor> (juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Undefined));

    if (created == nullptr)
        return false;

    auto createdParameters = std::make_unique<ClapParameters> (*created, host);
    hostTail = hostExtension<clap_host_tail_t> (host, CLAP_EXT_TAIL);
    processor = std::move (created);
    parameters = std::move (createdParameters);
    return true;
}

bool ClapInstance::isOnMainThread() const noexcept
{
    return hostThreadCheck == nullptr || hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_main_thread (&host);
}

bool ClapInstance::isOnAudioThread() const noexcept
{
    if (hostThreadCheck == nullptr || hostThreadCheck->is_audio_thread == nullptr)
        return active;

    return hostThreadCheck->is_audio_thread (&host);
}

bool ClapInstance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    if (! isInitialised() || active || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0 || maxFrames > longestBlock ||
        minFrames > maxFrames)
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

void ClapInstance::tellHostOfTailChange() noexcept
{
    if (tailChangePending.exchange (false, std::memory_order_relaxed) && hostTail != nullptr && hostTail->changed != nullptr)
        hostTail->changed (&host);
}

void ClapInstance::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    if (! isInitialised())
        return;

    // Outside processing: the values are applied at once, the editor's changes sent.
    auto valuesChanged = false;

    for (uint32_t i = 0, size = in != nullptr ? in->size (in) : 0; i < size; ++i)
        if (const auto* event = in->get (in, i))
            valuesChanged = parameters->applyEvent (*event) || valuesChanged;

    if (out != nullptr)
        parameters->sendEditorChanges (*out);

    if (valuesChanged && updateTail())
        tailChangePending.store (true, std::memory_order_relaxed);

    // An active instance flushes on the audio thread, where the host may hear at once; an
    // inactive one on the main thread, and the host hears in the first block it processes.
    if (isOnAudioThread())
        tellHostOfTailChange();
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
    if (! isInitialised() || editor != nullptr)
        return false;

    {
        // Without an X display the editor could show nowhere: refused, not reported as made.
        const juce::MessageManagerLock lock;
        const auto* windowSystem = juce::XWindowSystem::getInstance();

        if (! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
            return false;
    }

    editor = std::make_unique<ClapEditorHost> (*processor, host);
    return true;
}

void ClapInstance::destroyEditor() { editor.reset(); }
