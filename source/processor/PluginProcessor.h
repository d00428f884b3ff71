#pragma once

#include "dsp/LinearGlide.h"
#include "dsp/StereoHighPass.h"
#include "dsp/StereoReverb.h"
#include "processor/BlockPasses.h"
#include "update/VersionRequests.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <string>

/** Vendrill's audio object: a resonant high-pass, a stereo reverb and a dry/wet cross-fade,
    with a spectrum analyser fed from the output.

    Threads: the constructor, prepareToPlay, releaseResources and the state functions run on
    host threads outside the audio path; processBlock and pushSampleToFifo run on the audio
    thread; computeSpectrumFrame, themeIndex and the editor fields run on the message thread.
    updateParameters may be called from any thread, the audio thread included: it only
    publishes values, and processBlock applies them at the start of its next block. */
class PluginAudioProcessor : public juce::AudioProcessor, private juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int scopePoints = 512;

    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (VST3's and AAX's bypass parameter, LV2's "enabled" port): the
        output glides to the untouched input and, once there, is the input sample for sample
        while the chain rests; releasing bypass glides back to a chain started from silence. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The tail hosts are told: seconds for the output to fall ReverbTail::reportedFallDecibels
        below its peak once the input stops. Any thread. */
    double getTailLengthSeconds() const override;
    /** The same for a fall of that many dB: what an output lifted by a gain needs (the renderer's
        automatic tail). Any thread. */
    double secondsToFall (double decibels) const;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The tree inside a saved state that setStateInformation would take, or nullptr for
        anything it ignores: damaged, foreign or hostile data. */
    static std::unique_ptr<juce::XmlElement> readAcceptedState (const void* data, int sizeInBytes);

    /** The type of the parameter tree that saved states hold. */
    static inline const juce::Identifier stateType { "PARAMETERS" };

    /** The window size the user chose, in percent, as an attribute of the saved tree's root:
        every version's state reader accepts an attribute there, and a state without it leaves
        the size as it is (a new instance's is 100 %). It is not a parameter. */
    static inline const juce::Identifier windowSizeAttribute { "windowSize" };

    /** Makes the reverb take that path, where the CPU can, and the chain's own passes the
        build that goes with it (BlockPasses); tests and benchmarks compare them. Call it while
        no block is being processed: the audio thread reads both without synchronisation. */
    void useReverbPath (StereoReverb::Path path) noexcept;

    /** Whether a chain at rest may sleep through blocks of silence (it may, unless this turned
        it off): a block of +0 input to a high-pass and reverb that hold only +0 is known to
        come out as +0, so it is not processed; the glides, the reverb's smoothing and the
        analyser move on as if it were. Tests and benchmarks compare an instance that never
        sleeps with one that does. Call it while no block is being processed, as useReverbPath. */
    void setSleepAllowed (bool allowed) noexcept { sleepAllowed = allowed; }

    /** Whether the last block the chain took was slept through (audio thread, or any thread
        while no block is being processed): its output was +0 on every channel the chain
        writes. Blocks that leave the audio as it is (empty, without channels, at a rate
        outside SampleRateRange) leave this as it was; a block passed through bypassed clears it. */
    bool sleptThroughLastBlock() const noexcept { return asleep; }

    /** The passes' build for a reverb path: the AVX or AVX-512 build with the path of that
        name where it is built and the CPU can take it, the baseline with every other. */
    static const BlockPasses& blockPassesFor (StereoReverb::Path path) noexcept;

    /** Publishes the current parameter values to the signal chain; lock-free and
        allocation-free, so any thread may call it. They take effect from the next block. */
    void updateParameters();

    /** Audio thread: gathers one output sample; hands a full FIFO to the message thread. */
    void pushSampleToFifo (float sample) noexcept;

    /** Audio thread: pushSampleToFifo ((right[i] + left[i]) × 0.5) for i = 0 … numSamples − 1. */
    void pushMeanToFifo (const float* left, const float* right, int numSamples) noexcept;

    /** Audio thread: pushSampleToFifo (0) numSamples times, for a block slept through. */
    void pushSilenceToFifo (int numSamples) noexcept;

    /** Message thread, only while fftBlockReady is set: turns the waiting block into
        scopePoints display levels in scopeLevels. The caller clears fftBlockReady afterwards. */
    void computeSpectrumFrame();

    /** FFT bin shown at a display point: a fixed logarithmic map, independent of the sample
        rate, from bin 8 at point 0 to bin 824 at point 511. */
    static int spectrumBinForPoint (int point) noexcept;

    /** Highest frequency the high-pass is designed for at a rate: a resonant biquad near
        Nyquist blows up, so the cut-off stays below this whatever the parameter says. */
    static float highestSafeCutoff (double sampleRate) noexcept;

    /** Lowest frequency the high-pass is designed for at a rate: far below the rate, the
        float coefficients of the resonant biquad round to a pole at exactly 0 Hz (at 384 kHz
        a 20 Hz design holds DC for ever, which the reverb's combs then pile up). */
    static float lowestSafeCutoff (double sampleRate) noexcept;

    /** How long dry/wet and the cut-off take to glide to a new value, so that automation and
        knob moves make no steps in the output. */
    static constexpr double glideSeconds = 0.03;

    /** While the cut-off glides, the high-pass is redesigned every this many samples. */
    static constexpr int cutoffRedesignInterval = 32;

    int getNumHighPassFilters() const noexcept { return highPassFilters.getNumChannels(); }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }
    const std::array<float, fftSize * 2>& getFftBuffer() const noexcept { return fftBuffer; }
    int getFifoWritePos() const noexcept { return fifoWritePos; }

    /** Set (release) by the audio thread once fftBuffer holds a block; cleared (release) by the
        editor's timer after computeSpectrumFrame. It alone hands fftBuffer between threads. */
    std::atomic<bool> fftBlockReady { false };

    /** The latest spectrum frame, 0 (−100 dB or less) to 1 (0 dB); message thread. */
    std::array<float, scopePoints> scopeLevels {};

    /** Message thread: clears scopeLevels if a preparation has asked for it since the last call. */
    void applyPendingSpectrumReset() noexcept;

    juce::AudioProcessorValueTreeState parameters;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Audio thread: copies the full FIFO into fftBuffer unless the last block still waits. */
    void handOverFullFifo() noexcept;

    /** Audio thread: hands numSamples on to the FIFO a run at a time, handing a full FIFO over
        first; writeRun (destination, offset, count) writes each run's samples. */
    template <typename WriteRun>
    void pushRunsToFifo (int numSamples, WriteRun&& writeRun) noexcept;

    /** Audio thread (or preparation): applies values published by updateParameters. */
    void applyPendingParameters() noexcept;

    /** Preparation: sets both glides to their targets at once and designs the high-pass there. */
    void snapGlides() noexcept;

    /** processBlock and processBlockBypassed: the chain, faded towards the input as far as the
        bypass glide has gone. */
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** Fully bypassed: the input stays as it is; the chain's memories are cleared once, so that
        nothing of the past comes back when bypass is released. */
    void passThroughBypassed (juce::AudioBuffer<float>& buffer) noexcept;

    /** The chain for one slice no longer than the prepared block size. False when the filter or
        the mix produced a sample that is not finite. */
    bool processSlice (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Fades the processed slice towards the dry copy by the bypass glide; nothing while the
        glide rests at 0, so unbypassed output stays exactly the chain's. */
    void fadeTowardsInput (float* left, float* right, int numSamples) noexcept;

    void applyHighPass (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Moves the gliding cut-off over numSamples in runs of cutoffRedesignInterval, redesigning
        the high-pass for each run and then filtering it, from startSample in buffer, unless
        buffer is nullptr (a chain asleep, whose filters rest whatever their design). */
    void glideCutoff (juce::AudioBuffer<float>* buffer, int startSample, int numSamples) noexcept;

    /** Whether the channels the chain reads (the first, and the second of two or more) hold
        only +0 from the host: a buffer marked cleared does, else they are scanned. */
    bool inputHoldsOnlyZeros (const juce::AudioBuffer<float>& buffer) const noexcept;

    /** A block of +0 input to a chain at rest: what processing would do, without it. The
        output is the input, +0; the glides, the reverb's smoothing and positions and the
        analyser move on over each slice as processing would move them. */
    void sleepThrough (int numSamples) noexcept;
    void mixDryAndWet (float* left, float* right, const float* dryLeft, const float* dryRight, int numSamples) noexcept;
    void designHighPass (float cutoff) noexcept;

    bool isFinite (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) const noexcept;
    void silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer) const noexcept;

    juce::AudioBuffer<float> dryBuffer;

    juce::dsp::FFT spectrumFft { fftOrder };
    juce::dsp::WindowingFunction<float> spectrumWindow { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann };
    std::array<float, fftSize> sampleFifo {};
    std::array<float, fftSize * 2> fftBuffer {};
    int fifoWritePos = 0;

    /** How many +0 samples the FIFO has taken since its last sound, up to fftSize: once it has
        taken fftSize, every slot holds +0 and silence need not be written again. */
    int fifoZeroRun = 0;

    StereoReverb reverb;
    juce::Reverb::Parameters reverbParameters;
    const BlockPasses* blockPasses = &blockPassesFor (StereoReverb::fastestPath());

    std::atomic<float>* roomSizeParameter = nullptr;
    std::atomic<float>* dryWetParameter = nullptr;
    std::atomic<float>* dampingParameter = nullptr;
    std::atomic<float>* frequencyParameter = nullptr;
    std::atomic<float>* backColorParameter = nullptr;

    juce::dsp::IIR::Coefficients<float>::Ptr highPassCoefficients;
    StereoHighPass highPassFilters;

    /** Audio thread: the dry/wet mix from 0 to 1, ramped linearly towards the parameter. */
    LinearGlide mixGlide;

    /** Scratch for the mix's ramp, one value a sample; sized at preparation. */
    juce::HeapBlock<float> mixRamp;

    /** Audio thread: the cut-off's log2, so that the cut-off glides in equal ratios (a linear
        ramp of its logarithm is cheaper than JUCE's multiplicative smoothing). */
    LinearGlide cutoffGlide;

    /** Audio thread: the cut-off the glide heads for, designed exactly once it arrives. */
    float cutoffTarget = 100.0f;

    /** False from preparation (or a full bypass) until the next processed block: until then new
        values snap, not glide. */
    bool processedSincePreparation = false;

    /** Audio thread: 0 while the chain is heard, 1 while bypassed, ramped between them over
        glideSeconds. */
    LinearGlide bypassGlide;

    /** Scratch for the bypass glide's ramp, one value a sample; sized at preparation. */
    juce::HeapBlock<float> bypassRamp;

    /** False from preparation until the first block, whose bypass state then applies at once. */
    bool bypassStateKnown = false;

    /** True once a full bypass has cleared the chain's memories, until it processes again. */
    bool chainAtRest = false;

    /** See setSleepAllowed and sleptThroughLastBlock; audio thread. */
    bool sleepAllowed = true, asleep = false;

public:
    std::string displayTitle;

private:
    std::atomic<float> roomSizeValue { 0.0f }, dryWetValue { 0.0f }, dampingValue { 0.0f }, frequencyValue { 0.0f };

    /** Raised by updateParameters, taken by the audio thread at the start of a block. */
    std::atomic<bool> parametersChanged { false };

    int sampleRateHz = 44100;

    /** Whether the last preparation's rate lies in SampleRateRange; until then, and after a
        preparation outside it, processBlock leaves the audio as it is. */
    bool rateSupported = false;

public:
    /** 1-based theme number (choice index of "backColor" plus one; 0 for none); message thread. */
    int themeIndex = 0;

    /** Set (release) by prepareToPlay on whatever thread the host prepares from; taken by
        applyPendingSpectrumReset on the message thread. */
    std::atomic<bool> spectrumResetPending { false };

    /** Set by the audio thread at every block; the editor's timer repaints when it sees it. */
    std::atomic<bool> blockProcessed { false };

    int editorWidth = 0;
    int editorHeight = 0;

    /** The window size the user chose (one of WindowScale::sizePercents), saved with the state.
        The editor reads it when it opens and sets it when the user chooses; a loaded state
        sets it only while no editor is open, so loading a preset never resizes an open window.
        Atomic: hosts load states on threads of their own. */
    std::atomic<int> windowSizePercent { 100 };

    /** Editors open on this processor, counted by their constructors and destructors on the
        message thread. */
    std::atomic<int> openEditorCount { 0 };

private:
    /** Keeps the update-check worker alive while this instance lives, so closing a window
        never has to wait for a request still under way. */
    juce::SharedResourcePointer<VersionRequests> versionRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
