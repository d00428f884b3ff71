// The built LV2 bundle instantiated through lilv with the options LV2 hosts really send, each
// number in the atom type and size a host writes it in (JUCE's hosting writes only one), and
// with the values a broken host sends. No JUCE here: the host is lilv and a URID map of its own.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** The URID map a host provides: a URI's number is its place in the list, from 1. */
struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = *static_cast<std::vector<std::string>*> (handle);

        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::vector<std::string> uris;
    LV2_URID_Map feature { &uris, &UridMap::map };
};

/** One option as a host writes it: a key, an atom type, and the value's bytes (their count is
    the option's size). */
struct OptionValue
{
    const char* key;
    const char* type;
    std::vector<uint8_t> bytes;
};

template <typename T>
std::vector<uint8_t> bytesOf (T value)
{
    std::vector<uint8_t> bytes (sizeof (T));
    std::memcpy (bytes.data(), &value, sizeof (T));
    return bytes;
}

OptionValue maxLength (const char* type, std::vector<uint8_t> bytes) { return { LV2_BUF_SIZE__maxBlockLength, type, std::move (bytes) }; }

/** A host's options and the instance it should get (or none), with the length of the block it
    then runs. */
struct EncodingCase
{
    const char* description;
    std::vector<OptionValue> options;
    bool instantiates;
    uint32_t blockLength = 4096;
    double sampleRate = 44100.0;
    /** Whether the output is the reverb's (else the input passed through untouched). */
    bool reverberates = true;
};

void PrintTo (const EncodingCase& c, std::ostream* os) { *os << c.description; }

const char* const intType = LV2_ATOM__Int;
const char* const longType = LV2_ATOM__Long;
const char* const floatType = LV2_ATOM__Float;
const char* const doubleType = LV2_ATOM__Double;

const std::vector<EncodingCase> encodingCases {
    { "Int of 4 bytes (JUCE's hosting, Ardour)", { maxLength (intType, bytesOf<int32_t> (4096)) }, true },
    { "Int of 8 bytes (Audacity 3.2)", { maxLength (intType, bytesOf<int64_t> (1 << 20)) }, true, 1 << 20 },
    { "Long of 8 bytes", { maxLength (longType, bytesOf<int64_t> (4096)) }, true },
    { "Long of 4 bytes", { maxLength (longType, bytesOf<int32_t> (4096)) }, true },
    { "Float", { maxLength (floatType, bytesOf<float> (4096.0f)) }, true },
    { "Double", { maxLength (doubleType, bytesOf<double> (4096.0)) }, true },
    { "every block-length option and the rate, each in another encoding",
      { { LV2_BUF_SIZE__minBlockLength, longType, bytesOf<int32_t> (1) },
        maxLength (intType, bytesOf<int64_t> (4096)),
        { LV2_BUF_SIZE__nominalBlockLength, floatType, bytesOf<float> (1024.0f) },
        { LV2_PARAMETERS__sampleRate, doubleType, bytesOf<double> (44100.0) } },
      true },
    { "no maxBlockLength: nominalBlockLength instead",
      { { LV2_BUF_SIZE__nominalBlockLength, intType, bytesOf<int64_t> (512) } },
      true,
      512 },
    { "a zero maxBlockLength: nominalBlockLength instead",
      { maxLength (intType, bytesOf<int32_t> (0)), { LV2_BUF_SIZE__nominalBlockLength, longType, bytesOf<int64_t> (512) } },
      true,
      512 },
    { "a length beyond what is prepared: capped, and a block of the cap runs",
      { maxLength (longType, bytesOf<int64_t> (std::numeric_limits<int64_t>::max())) },
      true,
      1 << 20 },
    { "a Double beyond any whole number: capped", { maxLength (doubleType, bytesOf<double> (1.0e300)) }, true, 1 << 20 },
    { "no block length at all: refused", {}, false },
    { "a zero maxBlockLength and nothing else: refused", { maxLength (intType, bytesOf<int32_t> (0)) }, false },
    { "a negative maxBlockLength: refused", { maxLength (longType, bytesOf<int64_t> (-4096)) }, false },
    { "a fractional Float below one sample: refused", { maxLength (floatType, bytesOf<float> (0.5f)) }, false },
    { "NaN: refused", { maxLength (doubleType, bytesOf<double> (std::nan (""))) }, false },
    { "infinity: refused", { maxLength (floatType, bytesOf<float> (std::numeric_limits<float>::infinity())) }, false },
    { "an Int of 2 bytes: refused", { maxLength (intType, bytesOf<int16_t> (4096)) }, false },
    { "an Int of 16 bytes: refused", { maxLength (intType, std::vector<uint8_t> (16, 1)) }, false },
    { "a Double of 4 bytes: refused", { maxLength (doubleType, bytesOf<float> (4096.0f)) }, false },
    { "a String: refused", { maxLength (LV2_ATOM__String, { '4', '0', '9', '6', 0 }) }, false },
    { "instantiate's rate 0 with param:sampleRate: the option's rate",
      { maxLength (intType, bytesOf<int32_t> (4096)), { LV2_PARAMETERS__sampleRate, floatType, bytesOf<float> (44100.0f) } },
      true,
      4096,
      0.0 },
    { "a rate 0 and no param:sampleRate: audio passes through", { maxLength (intType, bytesOf<int32_t> (4096)) }, true, 4096, 0.0, false },
    { "a negative rate and a negative param:sampleRate: audio passes through",
      { maxLength (intType, bytesOf<int32_t> (4096)), { LV2_PARAMETERS__sampleRate, doubleType, bytesOf<double> (-48000.0) } },
      true,
      4096,
      -48000.0,
      false },
};

/** The built bundle, loaded alone into a lilv world, as an LV2 host finds it. */
class Lv2OptionEncodings : public testing::TestWithParam<EncodingCase>
{
protected:
    static void SetUpTestSuite()
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, VENDRILL_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        LilvNode* uri = lilv_new_uri (world, VENDRILL_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    static void TearDownTestSuite() { lilv_world_free (world); }

    /** Instantiates the plug-in with the case's options, the bounded block length and the map. */
    LilvInstance* instantiate (const EncodingCase& c)
    {
        for (const auto& option : c.options)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map.feature.map (map.feature.handle, option.key), (uint32_t) option.bytes.size(),
                                 map.feature.map (map.feature.handle, option.type), option.bytes.data() });

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
        return lilv_plugin_instantiate (plugin, c.sampleRate, features);
    }

    /** Runs an impulse through the instance in blocks of BLOCK_LENGTH, for at least 4,096
        samples, and returns both output channels. */
    std::array<std::vector<float>, 2> runImpulse (LilvInstance* instance, uint32_t blockLength)
    {
        const auto length = std::max (blockLength, 4096u);
        std::array<std::vector<float>, 2> input { std::vector<float> (length), std::vector<float> (length) };
        std::array<std::vector<float>, 2> output { std::vector<float> (length, -1.0f), std::vector<float> (length, -1.0f) };
        input[0][0] = input[1][0] = 1.0f;

        // The atom ports: an empty sequence in, and room for the plug-in's messages out.
        alignas (8) static uint8_t events[16384];
        alignas (8) static uint8_t notifications[16384];
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (events);
        in->atom = { sizeof (LV2_Atom_Sequence_Body), map.feature.map (map.feature.handle, LV2_ATOM__Sequence) };
        in->body = { 0, 0 };
        auto* out = reinterpret_cast<LV2_Atom*> (notifications);
        *out = { sizeof (notifications) - sizeof (LV2_Atom), map.feature.map (map.feature.handle, LV2_ATOM__Chunk) };
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;

        lilv_instance_connect_port (instance, 4, in);
        lilv_instance_connect_port (instance, 5, out);
        lilv_instance_connect_port (instance, 6, &latency);
        lilv_instance_connect_port (instance, 7, &freeWheeling);
        lilv_instance_connect_port (instance, 8, &enabled);
        lilv_instance_activate (instance);

        for (uint32_t start = 0; start < length; start += blockLength)
        {
            for (uint32_t channel = 0; channel < 2; ++channel)
            {
                lilv_instance_connect_port (instance, channel, input[channel].data() + start);
                lilv_instance_connect_port (instance, 2 + channel, output[channel].data() + start);
            }

            lilv_instance_run (instance, std::min (blockLength, length - start));
        }

        lilv_instance_deactivate (instance);
        lastInput = input;
        return output;
    }

    static inline LilvWorld* world = nullptr;
    static inline const LilvPlugin* plugin = nullptr;
    UridMap map;
    std::vector<LV2_Options_Option> options;
    std::array<std::vector<float>, 2> lastInput;
};

/** The level in dB of the samples from START on, over both channels. */
double tailLevelDb (const std::array<std::vector<float>, 2>& channels, size_t start)
{
    double sum = 0.0;
    size_t count = 0;

    for (const auto& channel : channels)
        for (size_t i = start; i < channel.size(); ++i, ++count)
            sum += (double) channel[i] * channel[i];

    return 10.0 * std::log10 (sum / (double) count + 1.0e-30);
}

TEST_P (Lv2OptionEncodings, InstantiatesOrRefusesAndProcessesTheAnnouncedBlock)
{
    ASSERT_NE (plugin, nullptr) << "the built bundle " VENDRILL_LV2_BUNDLE " holds no " VENDRILL_LV2_URI;
    const auto& c = GetParam();
    std::unique_ptr<LilvInstance, decltype (&lilv_instance_free)> instance { instantiate (c), &lilv_instance_free };

    ASSERT_EQ (instance != nullptr, c.instantiates);

    if (instance == nullptr)
        return;

    const auto output = runImpulse (instance.get(), c.blockLength);

    for (const auto& channel : output)
        for (auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    if (c.reverberates)
    {
        // The combs' shortest delay is over a thousand samples: what comes after the first
        // 2,000 (of an impulse at the first) is the reverb's.
        EXPECT_GT (tailLevelDb (output, 2000), -90.0);
    }
    else
    {
        EXPECT_EQ (output, lastInput);
    }
}

INSTANTIATE_TEST_SUITE_P (HostDialects, Lv2OptionEncodings, testing::ValuesIn (encodingCases));
} // namespace
