#include "ClapInstance.h"

#include <cstring>

namespace
{
bool hasChannels (const clap_audio_buffer_t* buffers, uint32_t count, int numChannels) noexcept
{
    if (buffers == nullptr || count < 1 || buffers[0].data32 == nullptr || buffers[0].channel_count != (uint32_t) numChannels)
        return false;

    for (int channel = 0; channel < numChannels; ++channel)
        if (buffers[0].data32[channel] == nullptr)
            return false;

    return true;
}

void silenceOutputs (const clap_process_t& process) noexcept
{
    for (uint32_t port = 0; process.audio_outputs != nullptr && port < process.audio_outputs_count; ++port)
    {
        const auto& output = process.audio_outputs[port];

        for (uint32_t channel = 0; output.data32 != nullptr && channel < output.channel_count; ++channel)
            if (output.data32[channel] != nullptr)
                std::memset (output.data32[channel], 0, sizeof (float) * process.frames_count);
    }
}
} // namespace

bool ClapInstance::copyInputs (const clap_process_t& process) noexcept
{
    if (process.frames_count > blockCapacity || ! hasChannels (process.audio_inputs, process.audio_inputs_count, numChannels) ||
        ! hasChannels (process.audio_outputs, process.audio_outputs_count, numChannels))
        return false;

    // Into scratch first: the host may hand the same buffers in and out, or cross them.
    const auto& input = process.audio_inputs[0];

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* destination = scratch.getWritePointer (channel);

        if ((input.constant_mask & (uint64_t (1) << channel)) != 0)
            std::fill (destination, destination + process.frames_count, input.data32[channel][0]);
        else
            std::memcpy (destination, input.data32[channel], sizeof (float) * process.frames_count);
    }

    return true;
}

void ClapInstance::processSlice (uint32_t start, uint32_t end) noexcept
{
    if (end <= start)
        return;

    juce::AudioBuffer<float> slice (scratch.getArrayOfWritePointers(), numChannels, (int) start, (int) (end - start));
    processor->processBlock (slice, noMidi);
}

void ClapInstance::copyOutputs (const clap_process_t& process) noexcept
{
    auto& output = process.audio_outputs[0];
    output.constant_mask = 0;

    for (int channel = 0; channel < numChannels; ++channel)
        std::memcpy (output.data32[channel], scratch.getReadPointer (channel), sizeof (float) * process.frames_count);
}

clap_process_status ClapInstance::process (const clap_process_t& process) noexcept
{
    if (! active || ! copyInputs (process))
    {
        silenceOutputs (process);
        return CLAP_PROCESS_ERROR;
    }

    const juce::ScopedNoDenormals noDenormals;

    // Each parameter change lands at its own sample: the block is processed in slices that
    // end where a change is due. Events come in time order; a later time than the block's
    // end counts as its end.
    uint32_t done = 0;
    auto valuesChanged = false;
    const auto numEvents = process.in_events != nullptr ? process.in_events->size (process.in_events) : 0;

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* event = process.in_events->get (process.in_events, i);

        // Only a value splits the block: the transport and notes change nothing here.
        if (event == nullptr || ! ClapParameters::isValueEvent (*event))
            continue;

        const auto due = juce::jlimit (done, process.frames_count, event->time);
        processSlice (done, due);
        done = due;
        valuesChanged = parameters->applyEvent (*event) || valuesChanged;
    }

    processSlice (done, process.frames_count);
    copyOutputs (process);

    if (process.out_events != nullptr)
        parameters->sendEditorChanges (*process.out_events);

    if (valuesChanged && updateTail())
        tailChangePending.store (true, std::memory_order_relaxed);

    tellHostOfTailChange();

    // The reverb rings on after its input ends, in its output: once input and output are
    // quiet there is nothing left to hear, and the host may stop calling until either moves.
    return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}
