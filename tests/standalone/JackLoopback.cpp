// vendrill_jack_loopback CLIENT: a JACK client of the tests. It waits for CLIENT's ports
// in_1, in_2, out_1 and out_2, plays a burst of noise into the inputs followed by silence,
// records the outputs, and exits 0 when they carry a reverb of the burst: sound while the
// burst plays and a decaying tail after it ends (neither silence nor the dry signal, which
// stops with the burst).

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Both lengths are turned into sample counts with the server's rate. At 48000 Hz the burst is
// 24000 samples and the recording 96000, so 1.5 s of silence follow the burst.
constexpr double burstSeconds = 0.5, recordSeconds = 2.0;

// Shared between main and the JACK process thread. Main sizes both vectors before activation,
// since the callback indexes them and must not allocate; the two atomics carry the signalling
// afterwards.
struct Loopback
{
    jack_port_t* sends[2] {};
    jack_port_t* returns[2] {};
    std::vector<float> burst, recorded;
    // Index of the next sample to play and record. It stops at recorded.size(), which is how main
    // sees that the take is complete.
    std::atomic<size_t> position { 0 };
    std::atomic<bool> started { false };
};

// Runs once per JACK period on the real-time thread, so it only copies samples and touches
// atomics: no locks, allocation or I/O.
int process (jack_nframes_t frames, void* context)
{
    auto& loop = *static_cast<Loopback*> (context);
    float* out[2] { static_cast<float*> (jack_port_get_buffer (loop.sends[0], frames)),
                    static_cast<float*> (jack_port_get_buffer (loop.sends[1], frames)) };
    const float* in[2] { static_cast<const float*> (jack_port_get_buffer (loop.returns[0], frames)),
                         static_cast<const float*> (jack_port_get_buffer (loop.returns[1], frames)) };
    auto position = loop.position.load();

    for (jack_nframes_t i = 0; i < frames; ++i, ++position)
    {
        const auto playing = loop.started && position < loop.recorded.size();
        const auto sample = playing && position < loop.burst.size() ? loop.burst[position] : 0.0f;
        // Written on every frame, played or not, because an output port's buffer must be filled
        // each cycle; past the burst this sends zeros.
        out[0][i] = out[1][i] = sample;

        if (playing)
            loop.recorded[position] = 0.5f * (in[0][i] + in[1][i]);
    }

    // Before the start the advanced position is dropped, so each idle period begins at 0 again.
    // The clamp keeps the last, partly used period from passing the end.
    if (loop.started)
        loop.position = std::min (position, loop.recorded.size());

    return 0;
}

// Root mean square over the half-open range [from, to). The range must not be empty, as its length
// is the divisor, and must lie inside samples.
double rms (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) (to - from));
}

// Retries every 100 ms, since the other client may not have registered its ports yet: 30 seconds
// means 300 attempts. Each call has its own allowance.
bool connectWithin (jack_client_t* client, const std::string& from, const std::string& to, int seconds)
{
    for (int attempt = 0; attempt < seconds * 10; ++attempt)
    {
        if (jack_connect (client, from.c_str(), to.c_str()) == 0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::fprintf (stderr, "cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vendrill_jack_loopback CLIENT\n");
        return 2;
    }

    const std::string target = argv[1];
    // With JackNoStartServer a missing server makes the open fail instead of launching one.
    auto* client = jack_client_open ("vendrill-loopback", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 1;
    }

    Loopback loop;
    const auto rate = (double) jack_get_sample_rate (client);
    loop.recorded.assign ((size_t) (recordSeconds * rate), 0.0f);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < (size_t) (burstSeconds * rate); ++i)
        loop.burst.push_back (noise (random));

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto index = std::to_string (channel + 1);
        loop.sends[channel] = jack_port_register (client, ("send_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        loop.returns[channel] = jack_port_register (client, ("return_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, process, &loop);
    // Activation has to come before the connections, as JACK only connects ports of active
    // clients.
    if (jack_activate (client) != 0)
        return 1;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto index = std::to_string (channel + 1);
        if (! connectWithin (client, jack_port_name (loop.sends[channel]), target + ":in_" + index, 30)
            || ! connectWithin (client, target + ":out_" + index, jack_port_name (loop.returns[channel]), 30))
            return 1;
    }

    std::this_thread::sleep_for (std::chrono::milliseconds (500)); // let the graph settle
    loop.started = true;

    // The take lasts about 2 s; the deadline ends the wait if the callback is no longer being run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (loop.position < loop.recorded.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    // Closing ends the callbacks, so recorded can be read below without a race.
    jack_client_close (client);

    if (loop.position < loop.recorded.size())
    {
        std::fprintf (stderr, "the JACK server stopped running our client\n");
        return 1;
    }

    // A window inside the burst, and one from 100 ms to 400 ms after it: a few periods of
    // graph latency move neither out of place.
    const auto burstEnd = loop.burst.size();
    // At 48000 Hz these windows are samples 6000 to 24000 and 28800 to 43200.
    const auto during = rms (loop.recorded, burstEnd / 4, burstEnd), tail = rms (loop.recorded, burstEnd + (size_t) (0.1 * rate), burstEnd + (size_t) (0.4 * rate));
    const auto last = rms (loop.recorded, loop.recorded.size() - (size_t) (0.2 * rate), loop.recorded.size());
    std::printf ("output RMS: %.5f during the burst, %.6f in its tail, %.7f at the end\n", during, tail, last);

    // Silence fails the first test, a dry copy the second because its tail is zero, and a steady
    // hum the last two because it does not decay.
    const auto reverberant = during > 0.01 && tail > 1e-4 && tail < during && last < tail;
    std::printf (reverberant ? "the output carries a reverb of the burst\n" : "the output is no reverb of the burst\n");
    return reverberant ? 0 : 1;
}
