# Two of JUCE 7.0.5's format wrappers, and one header that the VST3 wrapper includes, are compiled
# from copies patched at configure time (and, in the hosting library alone, its LV2 hosting:
# cmake/JuceLv2HostingPatch.cmake); every other file of Debian's JUCE is used as it is. Each patch
# must find its exact text once in the installed JUCE, or configuration stops, so a different JUCE
# is never patched blindly.
#
# - VST3: the edit controller's setComponentState asks the host to restart its component from
#   inside the host's own state load (a preset, a session), on the thread the host loads on, as
#   VST3 wants and as hosts that do not read the values again by themselves (JUCE's preset
#   loader) rely on. Ardour 7.3 deadlocks there (its restartComponent waits for a lock its load
#   holds): the copy asks Ardour alone (known by the name its IHostApplication gives) a moment
#   later from the message thread, once its load has returned (the controller is kept alive
#   until then). Hosts built from Ardour's code name themselves otherwise (Mixbus, Mixbus32C,
#   LiveTrax) and hang the same way, so each of those names counts as Ardour.
# - VST3, every block: the plug-in's side of the buffer mapping (ClientBufferMapperData in
#   juce_VST3Common.h) copied each input bus's channel mapping by value to read it, and the
#   mapping holds a std::vector, so every block allocated and freed on the audio thread (about
#   15 ns at 32 samples, and a call into the allocator's locks where none may be taken). The
#   wrapper includes a copy of that header that reads the mapping through a const reference:
#   the map is a const vector that nothing changes during the call, so what is read is the same
#   for every host, bus layout, disabled bus and sample type. The host side of JUCE's VST3
#   support never uses that class, and the plug-in compiles JUCE's hosting out, so no other
#   copy of the class is linked beside it.
# - VST3, blocks longer than the host set up: the wrapper copies each block into scratch buffers
#   sized to the maxSamplesPerBlock of setupProcessing, so a host that breaks that promise had the
#   copy written past their ends (a heap overflow, a crash at a few thousand samples). The copy
#   processes such a block in slices of the prepared size through the host's channel pointers
#   moved on by each slice's start, ignores a negative length, and answers with silence what it
#   cannot slice or bus lists it cannot read (cmake/Vst3BlockSlicing.inc). setupProcessing
#   refuses a negative maxSamplesPerBlock, keeping the setup it had (the scratch buffers'
#   allocation threw out of the call and left them dangling).
# - VST3 and LV2, the prepared block size: the wrappers sized their scratch buffers (and had the
#   processor size its own) to whatever maximum block size the host announced, so a VST3 host
#   that set up 2,147,483,647 samples had std::bad_alloc thrown out of setupProcessing into it,
#   and an LV2 host out of instantiate. Both copies prepare at most
#   BlockSizeRange::largestPrepared samples (source/processor/BlockSizeRange.h, included by its
#   path); the VST3 copy slices longer blocks (above). The LV2 copy's run() resized its buffer
#   to each block's length, so a block longer than the prepared size allocated on the audio
#   thread: the copy runs such a block in slices of the prepared size, the audio ports moved on
#   by each slice's start (cmake/Lv2BlockSlicing.inc).
# - VST3, bus layouts: setBusArrangements answered a list of more buses than the plug-in has (a
#   sidechain input) with `false`, which is kResultOk to the host, and read a missing list. The
#   copy refuses those, and negative counts, with kResultFalse, keeping the layout in use.
# - VST3, output silence flags: JUCE 7.0.5 never sets an output bus's silenceFlags, so a host
#   cannot tell a silent block (a chain asleep) from sound without reading it. After each block
#   the copy flags every 32-bit output channel that holds +0 alone (every bit clear, so −0 and
#   denormals count as sound) and clears the flags of the others; the scan stops at a first
#   sample with a bit set, else at the first run of 64 samples with one.
# - LV2: activate() and deactivate() do nothing, so an instance switched off and on again (a
#   host's plug-in switch) keeps its reverb tail, which LV2 forbids. The copy prepares the
#   processor again on activate, as the VST3 wrapper does on setActive, and releases it on
#   deactivate.
# - LV2, instantiation: the block length was read only from an atom:Int of exactly 4 bytes or a
#   Long of 8, so a host writing an Int of 8 bytes (Audacity 3.2) got no instance at all, and a
#   length beyond what can be allocated was passed on as it came. The copy reads Ints and Longs
#   of 4 or 8 bytes and Floats and Doubles, falls back on nominalBlockLength, caps the length,
#   and takes param:sampleRate where instantiate's rate is not a positive number
#   (cmake/Lv2HostOptions.inc, which says what is refused and what falls back).
# - LV2: the UI asks the host to resize its window when the editor's bounds change, but not when
#   only its scale (its transform) does, as when the user picks another window size: the host's
#   window then kept the old size and cut the editor or left part of itself blank. The copy asks
#   on every move or resize the editor reports (a move alone asks for the size the host has).

set(VENDRILL_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# vendrill_replace_exactly_once(TEXT_VAR FILE_NAME ORIGINAL REPLACEMENT)
# Replaces ORIGINAL in the variable TEXT_VAR (the text of JUCE's FILE_NAME) with REPLACEMENT, or
# stops configuration unless ORIGINAL is found exactly once.
function(vendrill_replace_exactly_once textVar fileName original replacement)
    string(FIND "${${textVar}}" "${original}" first)
    string(FIND "${${textVar}}" "${original}" last REVERSE)

    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's ${fileName} is not the one the build's patch was written for "
                            "(JUCE 7.0.5 from Debian): this text is not found exactly once:\n${original}")
    endif()

    string(REPLACE "${original}" "${replacement}" patched "${${textVar}}")
    set(${textVar} "${patched}" PARENT_SCOPE)
endfunction()

# vendrill_write_patched_copy(PATH SOURCE TEXT)
# Writes TEXT, a patched copy of JUCE's SOURCE, to PATH; an unchanged copy keeps its time stamp, so
# reconfiguring rebuilds nothing.
function(vendrill_write_patched_copy path source text)
    file(WRITE "${path}.new" "// Patched at configure time from ${source}; see cmake/JuceWrapperPatches.cmake.\n${text}")
    file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
    file(REMOVE "${path}.new")
endfunction()

# vendrill_patch_juce_header(HEADER ORIGINAL_VAR REPLACEMENT_VAR)
# Writes a copy of JUCE's HEADER (relative to the modules folder) with the text in ORIGINAL_VAR
# replaced by the text in REPLACEMENT_VAR, beside the patched wrappers; a patched wrapper that
# includes it by its bare file name gets the copy instead of JUCE's.
function(vendrill_patch_juce_header header originalVar replacementVar)
    file(READ "${JUCE_MODULES_DIR}/${header}" text)
    vendrill_replace_exactly_once(text "${header}" "${${originalVar}}" "${${replacementVar}}")
    get_filename_component(name "${header}" NAME)
    vendrill_write_patched_copy("${VENDRILL_PATCHED_JUCE_DIR}/${name}" "${JUCE_MODULES_DIR}/${header}" "${text}")
endfunction()

# vendrill_patch_juce_wrapper(FORMAT WRAPPER ORIGINAL_VAR REPLACEMENT_VAR [...])
# Writes WRAPPER (relative to juce_audio_plugin_client) with the text in each ORIGINAL_VAR
# replaced by the text in the REPLACEMENT_VAR after it, as the translation unit that the wrapper
# targets compile for FORMAT. The texts are passed by variable name: C++ holds semicolons, which
# a CMake argument list would split at.
function(vendrill_patch_juce_wrapper format wrapper)
    set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    file(READ "${client}/${wrapper}" text)
    set(pairs ${ARGN})

    while(pairs)
        list(POP_FRONT pairs originalVar replacementVar)
        vendrill_replace_exactly_once(text "${wrapper}" "${${originalVar}}" "${${replacementVar}}")
    endwhile()

    # The copy lives elsewhere: its includes relative to the module become module includes.
    string(REPLACE "#include \"../utility/" "#include <juce_audio_plugin_client/utility/" text "${text}")
    string(REGEX REPLACE "(#include <juce_audio_plugin_client/utility/[A-Za-z_]+\\.h)\"" "\\1>" text "${text}")

    set(patched "${VENDRILL_PATCHED_JUCE_DIR}/juce_audio_plugin_client_${format}.cpp")
    vendrill_write_patched_copy("${patched}" "${client}/${wrapper}" "${text}")

    foreach(kind VST3 LV2 Standalone AAX)
        if(TARGET juce_audio_plugin_client_${kind})
            get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
            list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_${format}\\.cpp$" "${patched}")
            set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${sources}")
        endif()
    endforeach()
endfunction()

set(vst3Restart "        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);")
set(vst3RestartInPlace "        // The host is loading a state on its own thread: the request goes back to it there and
        // then, so that a host which does not read the values again by itself (JUCE's preset
        // loader) has them as soon as its load returns.
        // Ardour and the hosts built from its code, which name themselves otherwise.
        const auto hostHangsOnRestartWithinItsLoad = [this]
        {
            VSTComSmartPtr<Vst::IHostApplication> host;
            host.loadFrom (hostContext.get());
            Vst::String128 name;

            if (host == nullptr || host->getName (name) != kResultOk)
                return false;

            const auto hostName = toString (name);

            for (const auto* ardourBased : { \"Ardour\", \"Mixbus\", \"LiveTrax\" })
                if (hostName.startsWith (ardourBased))
                    return true;

            return false;
        };

        if (! hostHangsOnRestartWithinItsLoad())
        {
            if (auto* handler = getComponentHandler())
                handler->restartComponent (Vst::kParamValuesChanged);
        }
        else
        {
            // Ardour 7.3 reads the values again only when asked, hangs when asked within its
            // load (it takes a lock its load holds) and offers no way back onto its own thread
            // while the plug-in's window is closed; not asked at all, it saves the old values
            // with the session, and the preset is lost on reopening. It is asked a moment later
            // from the message thread, where its restartComponent waits for the load to end.
            MessageManager::callAsync ([self = VSTComSmartPtr<JuceVST3EditController> (this)]
            {
                if (auto* handler = self->getComponentHandler())
                    handler->restartComponent (Vst::kParamValuesChanged);
            });
        }

        return Vst::EditController::setComponentState (stream);")
set(vst3MappingCopy "            const auto mapping = map[busIndex];")
set(vst3MappingReference "            const auto& mapping = map[busIndex];")
vendrill_patch_juce_header(juce_audio_processors/format_types/juce_VST3Common.h vst3MappingCopy vst3MappingReference)

set(vst3CommonInclude "#include <juce_audio_processors/format_types/juce_VST3Common.h>")
set(vst3CommonPatchedInclude "#include \"juce_VST3Common.h\"")

set(vst3PrepareBuffers "        bufferMapper.prepare (bufferSize);")
set(vst3PrepareBuffersAndKeepSize "        bufferMapper.prepare (bufferSize);
        preparedBlockSize = bufferSize;")
set(vst3ProcessDispatch "            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudio<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudio<double> (data);")
set(vst3ProcessDispatchWithinPreparedSize "            if      (processSetup.symbolicSampleSize == Vst::kSample32) processAudioWithinPreparedSize<float>  (data);
            else if (processSetup.symbolicSampleSize == Vst::kSample64) processAudioWithinPreparedSize<double> (data);")
set(vst3ProcessAudio "    template <typename FloatType>
    void processAudio (Vst::ProcessData& data)
    {")
set(vst3SetupChecks "        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)
            return kResultFalse;")
set(vst3SetupChecksWithBlockSize "        if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue || newSetup.maxSamplesPerBlock < 0)
            return kResultFalse;")
file(READ "${CMAKE_CURRENT_LIST_DIR}/Vst3BlockSlicing.inc" vst3BlockSlicing)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Vst3BlockSlicing.inc")
string(APPEND vst3BlockSlicing "\n${vst3ProcessAudio}")

# The largest prepared block size, shared with the processor; the copies include it by its path.
set(blockSizeRangeInclude "#include \"${CMAKE_CURRENT_LIST_DIR}/../source/processor/BlockSizeRange.h\"")

set(vst3LinuxMessageThreadInclude "#include \"../utility/juce_LinuxMessageThread.h\"")
set(vst3LinuxMessageThreadAndBlockSizeRangeIncludes "${vst3LinuxMessageThreadInclude}\n${blockSizeRangeInclude}")
set(vst3PreparePlugin "    void preparePlugin (double sampleRate, int bufferSize, CallPrepareToPlay callPrepareToPlay)
    {
        auto& p = getPluginInstance();")
set(vst3PreparePluginWithinLargestSize "    void preparePlugin (double sampleRate, int bufferSize, CallPrepareToPlay callPrepareToPlay)
    {
        // Whatever maximum the host set up, the buffers hold at most the largest prepared size;
        // longer blocks are sliced (processAudioWithinPreparedSize).
        bufferSize = BlockSizeRange::prepared (bufferSize);
        auto& p = getPluginInstance();")

set(vst3BusCountCheck "        if (numIns > numInputBuses || numOuts > numOutputBuses)
            return false;")
set(vst3BusCountRefusal "        // false would read as kResultOk: a layout for buses the plug-in lacks (a sidechain) is refused.
        if (numIns < 0 || numOuts < 0 || numIns > numInputBuses || numOuts > numOutputBuses
            || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
            return kResultFalse;")
set(vst3AfterProcessing "        if (auto* changes = data.outputParameterChanges)")
set(vst3AfterProcessingFlagSilence "        // Output channels of +0 alone are flagged silent, the others not (see JuceWrapperPatches.cmake).
        for (Steinberg::int32 bus = 0; data.outputs != nullptr && bus < data.numOutputs; ++bus)
        {
            auto& output = data.outputs[bus];
            output.silenceFlags = 0;

            if (processSetup.symbolicSampleSize != Vst::kSample32 || output.channelBuffers32 == nullptr || data.numSamples <= 0)
                continue;

            for (Steinberg::int32 channel = 0; channel < jmin (output.numChannels, (Steinberg::int32) 64); ++channel)
            {
                // Sound is found at its first sample, most often.
                const auto* samples = output.channelBuffers32[channel];
                auto silent = samples != nullptr && readUnaligned<uint32> (samples) == 0;

                for (Steinberg::int32 start = 0; silent && start < data.numSamples; start += 64)
                {
                    uint32 bits = 0;

                    for (auto i = start; i < jmin (data.numSamples, start + 64); ++i)
                        bits |= readUnaligned<uint32> (samples + i);

                    silent = bits == 0;
                }

                if (silent)
                    output.silenceFlags |= (Steinberg::uint64) 1 << channel;
            }
        }

${vst3AfterProcessing}")

vendrill_patch_juce_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp vst3Restart vst3RestartInPlace vst3CommonInclude vst3CommonPatchedInclude
                            vst3PrepareBuffers vst3PrepareBuffersAndKeepSize vst3ProcessDispatch vst3ProcessDispatchWithinPreparedSize
                            vst3ProcessAudio vst3BlockSlicing vst3SetupChecks vst3SetupChecksWithBlockSize
                            vst3LinuxMessageThreadInclude vst3LinuxMessageThreadAndBlockSizeRangeIncludes
                            vst3PreparePlugin vst3PreparePluginWithinLargestSize
                            vst3BusCountCheck vst3BusCountRefusal
                            vst3AfterProcessing vst3AfterProcessingFlagSilence)

set(lv2Activate "    void activate() {}")
set(lv2ActivatePrepares "    void activate() { prepare (processor->getSampleRate(), processor->getBlockSize()); }")
set(lv2Deactivate "    void deactivate() {}")
set(lv2DeactivateReleases "    void deactivate() { processor->releaseResources(); }")
set(lv2LinuxMessageThreadInclude "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>")
set(lv2LinuxMessageThreadAndBlockSizeRangeIncludes "${lv2LinuxMessageThreadInclude}\n${blockSizeRangeInclude}")
set(lv2Prepare "    void prepare (double sampleRate, int maxBlockSize)
    {
        jassert (processor != nullptr);")
set(lv2PrepareWithinLargestSize "    void prepare (double sampleRate, int maxBlockSize)
    {
        // Whatever maximum the host announced, the buffers hold at most the largest prepared size.
        maxBlockSize = BlockSizeRange::prepared (maxBlockSize);
        jassert (processor != nullptr);")
set(lv2BlockLengthRead "            const lv2_shared::NumericAtomParser parser { *mapFeature };
            const auto blockLengthUrid = mapFeature->map (mapFeature->handle, LV2_BUF_SIZE__maxBlockLength);
            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));")
set(lv2BlockLengthReadInAnyNumber "            const auto blockSize = Lv2HostOptions::preparedBlockLength (*mapFeature, options);
            sampleRate = Lv2HostOptions::sampleRate (*mapFeature, options, sampleRate);")
set(lv2DescriptorEntry "LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)")
file(READ "${CMAKE_CURRENT_LIST_DIR}/Lv2HostOptions.inc" lv2HostOptions)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Lv2HostOptions.inc")
string(APPEND lv2HostOptions "${lv2DescriptorEntry}")

set(lv2EditorResized "        if (! hostRequestedResize && wasResized)")
set(lv2EditorRescaled "        if (! hostRequestedResize)")

set(lv2Run "    void run (uint32_t numSteps)")
file(READ "${CMAKE_CURRENT_LIST_DIR}/Lv2BlockSlicing.inc" lv2BlockSlicing)
string(REGEX REPLACE "\n$" "" lv2BlockSlicing "${lv2BlockSlicing}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Lv2BlockSlicing.inc")

vendrill_patch_juce_wrapper(LV2 LV2/juce_LV2_Client.cpp lv2Activate lv2ActivatePrepares lv2Deactivate lv2DeactivateReleases
                            lv2LinuxMessageThreadInclude lv2LinuxMessageThreadAndBlockSizeRangeIncludes
                            lv2Prepare lv2PrepareWithinLargestSize
                            lv2BlockLengthRead lv2BlockLengthReadInAnyNumber lv2DescriptorEntry lv2HostOptions
                            lv2EditorResized lv2EditorRescaled lv2Run lv2BlockSlicing)
