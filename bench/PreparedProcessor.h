/*
 * Builds a processor, fixing its bus layout, rate and block size before preparing it.
 */
#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

namespace bench
{
/** A processor prepared the way a host prepares one. */
inline std::unique_ptr<PluginAudioProcessor> preparedProcessor (int channels, double rate, int blockSize)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    // Any count but 1 gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { set }, { set } });
    // JUCE's getSampleRate() and getBlockSize() report what this call stores, not prepareToPlay's
    // arguments.
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}
} // namespace bench
