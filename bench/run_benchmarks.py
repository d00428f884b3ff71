#!/usr/bin/python3
"""Runs Vendrill's benchmarks and prints Markdown tables of the figures, each beside the
baseline measured in the same run, and draws the cost curves and the peer comparison as PNGs
in docs/ (with Debian's python3-matplotlib; without it the pictures are skipped).

usage: bench/run_benchmarks.py [BUILD_DIR]   (default: build/release)
"""
import json
import platform
import subprocess
import sys
from pathlib import Path

FRAME_BUDGET_NS = 33e6
SAMPLE_RATE = 48000


def run(program, *arguments):
    """Each benchmark's fastest repetition: the run least disturbed by the rest of the machine."""
    if not program.exists():
        sys.exit(f"run_benchmarks: {program} is missing; build with -DVENDRILL_BUILD_BENCHMARKS=ON first")
    output = subprocess.run([str(program), "--benchmark_format=json", *arguments],
                            check=True, capture_output=True, text=True).stdout
    fastest = {}
    for benchmark in json.loads(output)["benchmarks"]:
        if benchmark.get("run_type", "iteration") != "iteration":
            continue
        name = benchmark["run_name"] if "run_name" in benchmark else benchmark["name"]
        if name not in fastest or ns(benchmark) < ns(fastest[name]):
            fastest[name] = benchmark
    return fastest


def ns(benchmark):
    """CPU time per iteration in nanoseconds: steadier than wall time on a shared machine."""
    factor = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[benchmark["time_unit"]]
    return benchmark["cpu_time"] * factor


def real_ns(benchmark):
    """Wall time per iteration in nanoseconds: the sleep rows time the block alone (the waking
    rows by hand, around the one block), so their CPU time would count the untimed setup."""
    factor = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[benchmark["time_unit"]]
    return benchmark["real_time"] * factor


def print_sleep_tables(timed, hosted):
    """A silent instance's cost beside a busy one's, in-process and hosted, and how long each
    setting takes to fall asleep."""
    print("\n| asleep, stereo, 48 kHz, block | busy ns | asleep ns | asleep / busy | awake on silence ns | waking ns | "
          "harness alone ns | hosted busy ns | hosted asleep ns | hosted asleep / busy | hosted waking ns |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for block in (32, 128, 512, 2048):
        busy, asleep, awake, harness = (real_ns(timed[f"silentChain/input:{i}/block:{block}/real_time"]) for i in range(4))
        waking = real_ns(timed[f"wakingChain/block:{block}/manual_time"])
        hosted_busy, hosted_asleep = (real_ns(hosted[f"hostedSilence/input:{i}/block:{block}/real_time"]) for i in range(2))
        hosted_waking = real_ns(hosted[f"hostedWaking/block:{block}/manual_time"])
        print(f"| {block} | {busy:,.0f} | {asleep:,.0f} | {asleep / busy:.3f} | {awake:,.0f} | {waking:,.0f} | {harness:,.0f} | "
              f"{hosted_busy:,.0f} | {hosted_asleep:,.0f} | {hosted_asleep / hosted_busy:.3f} | {hosted_waking:,.0f} |")

    busy = real_ns(timed["silentChain/input:0/block:512/real_time"])
    print("\n| instances asleep, 512-sample blocks, 48 kHz | ns for all | against one busy instance |")
    print("|---|---|---|")
    for count in (1, 64):
        for cleared, label in ((0, "blocks read"), (1, "blocks marked cleared")):
            cost = real_ns(timed[f"sleepingInstances/instances:{count}/cleared:{cleared}/real_time"])
            print(f"| {count}, {label} | {cost:,.0f} | {cost / busy:.2f} |")

    print("\n| setting (2 s of noise, then +0) | falls asleep after | residual output peak after 5 min |")
    print("|---|---|---|")
    for name, result in timed.items():
        if name.startswith("timeToSleep/"):
            choice = int(name.split("choice:")[1].split("/")[0])
            label = result.get("label") or {-1: "room 0", -2: "room 50", -3: "room 100"}[choice]
            seconds, peak = result["seconds_to_sleep"], result["residual_peak_dbfs"]
            print(f"| {label} | {'never within 5 min' if seconds < 0 else f'{seconds:.2f} s'} | {peak:.1f} dBFS |")


def per_sample(benchmark, samples):
    return ns(benchmark) / samples


def peer_table(build):
    """The peer comparison's Markdown table, as the program prints it, and its rows."""
    program = build / "bench" / "vendrill_peer_comparison"
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in output.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 4 and cells[1].replace(".", "").isdigit():
            rows.append((cells[0], float(cells[2])))
    return output.strip(), rows


def draw(timed, hosted, peers, docs):
    """The cost curves and the peer comparison, as PNGs in docs/."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("\n(python3-matplotlib is not installed: no pictures drawn)")
        return

    docs.mkdir(exist_ok=True)
    blocks = [2 ** k for k in range(13)]
    figure, axes = plt.subplots(figsize=(7, 4.2))
    axes.plot(blocks, [per_sample(timed[f"processBlockAtRate/rate:48000/block:{b}"], b) for b in blocks], "o-",
              label="Vendrill processBlock (in-process)")
    axes.plot(blocks, [per_sample(timed[f"bareReverbAtRate/rate:48000/block:{b}"], b) for b in blocks], "s--",
              label="bare juce::Reverb")
    axes.set(xscale="log", yscale="log", xlabel="block size (samples)", ylabel="ns per stereo sample",
             title="Cost per sample against block size, 48 kHz")
    axes.set_xticks(blocks, [str(b) for b in blocks], fontsize=7)
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(docs / "cost-per-block-size.png", dpi=110)

    counts = [2 ** k for k in range(7)]
    figure, axes = plt.subplots(figsize=(7, 4.2))
    axes.plot(counts, [per_sample(timed[f"processInstances/instances:{n}"], n * 512) for n in counts], "o-",
              label="Vendrill, 512-sample blocks, 48 kHz")
    axes.set(xscale="log", xlabel="instances processed in turn", ylabel="ns per stereo sample per instance",
             title="Cost per sample against instance count")
    axes.set_xticks(counts, [str(n) for n in counts])
    axes.set_ylim(bottom=0)
    axes.grid(True, alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(docs / "cost-per-instance-count.png", dpi=110)

    rates = (44100, 48000, 96000, 192000)
    figure, axes = plt.subplots(figsize=(7, 4.2))
    for label, name, source in (("Vendrill processBlock (in-process)", "processBlockAtRate", timed),
                                ("Vendrill VST3 (hosted)", "hostedVst3", hosted),
                                ("bare juce::Reverb", "bareReverbAtRate", timed)):
        axes.plot([r / 1000 for r in rates], [per_sample(source[f"{name}/rate:{r}/block:512"], 512) for r in rates], "o-", label=label)
    axes.set(xlabel="sample rate (kHz)", ylabel="ns per stereo sample", title="Cost per sample against sample rate, 512-sample blocks")
    axes.set_ylim(bottom=0)
    axes.grid(True, alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(docs / "cost-per-sample-rate.png", dpi=110)

    if peers:
        draw_peers(peers, docs)

    print(f"\npictures: {', '.join(str(p) for p in sorted(docs.glob('*.png')) if p.name != 'vendrill-window.png')}")


def draw_peers(peers, docs):
    """Vendrill beside the peer reverbs, as × real time on a logarithmic axis."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(9, 0.5 * len(peers) + 1.4))
    names = [name for name, _ in peers][::-1]
    speeds = [speed for _, speed in peers][::-1]
    colours = ["#c0392b" if name.startswith("Vendrill") else "#7f8c8d" for name in names]
    axes.barh(names, speeds, color=colours)
    axes.set(xscale="log", xlabel="× real time on 20 s of stereo noise, 48 kHz (higher is cheaper)",
             title="Vendrill beside peer reverbs, hosted through JUCE")
    axes.tick_params(axis="y", labelsize=8)
    figure.tight_layout()
    figure.savefig(docs / "peer-comparison.png", dpi=110)


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    timed = run(build / "bench" / "vendrill_benchmarks", "--benchmark_min_time=0.5", "--benchmark_repetitions=5",
                "--benchmark_enable_random_interleaving=true")
    hosted = run(build / "bench" / "vendrill_hosted_benchmarks", "--benchmark_min_time=0.5", "--benchmark_repetitions=5",
                "--benchmark_enable_random_interleaving=true")
    memory = run(build / "bench" / "vendrill_memory_benchmarks")

    print(f"Machine: {platform.processor() or platform.machine()}, {platform.system()} {platform.release()}; "
          f"command: `bench/run_benchmarks.py {build}`\n")

    print("| processBlock, 48 kHz | ns per block | bare juce::Reverb | ratio | samples/s | real-time factor |")
    print("|---|---|---|---|---|---|")
    for channels in (1, 2):
        for block in (32, 512, 2048):
            floor = ns(timed[f"bareReverb/channels:{channels}/block:{block}/automated:0"])
            for automated in (0, 1):
                chain = ns(timed[f"processBlock/channels:{channels}/block:{block}/automated:{automated}"])
                rate = block / chain * 1e9
                label = f"{'mono' if channels == 1 else 'stereo'}, {block}{', automated' if automated else ''}"
                print(f"| {label} | {chain:,.0f} | {floor:,.0f} | {chain / floor:.2f} | {rate / 1e6:.1f} M | {rate / SAMPLE_RATE:,.0f} |")

    print("\n| reverb alone, stereo, 48 kHz | ns per block | bare juce::Reverb | ratio |")
    print("|---|---|---|---|")
    for block in (32, 512):
        floor = ns(timed[f"bareReverb/channels:2/block:{block}/automated:0"])
        for path, label in ((0, "sample by sample"), (1, "SSE2 combs"), (2, "AVX combs"), (3, "AVX-512 combs")):
            result = timed.get(f"reverbPath/path:{path}/block:{block}")
            if result and not result.get("error_occurred"):
                print(f"| {label}, {block} | {ns(result):,.0f} | {floor:,.0f} | {ns(result) / floor:.2f} |")

    print("\n| whole processBlock, stereo, 48 kHz, reverb path forced | ns per block | bare juce::Reverb | ratio |")
    print("|---|---|---|---|")
    for block in (32, 512):
        floor = ns(timed[f"bareReverb/channels:2/block:{block}/automated:0"])
        for path, label in ((1, "SSE2"), (2, "AVX"), (3, "AVX-512")):
            result = timed.get(f"processBlockWithPath/path:{path}/block:{block}")
            if result and not result.get("error_occurred"):
                print(f"| {label}, {block} | {ns(result):,.0f} | {floor:,.0f} | {ns(result) / floor:.2f} |")

    print("\n| stereo, rate, block | processBlock ns | hosted VST3 ns | bare juce::Reverb ns | in-process ratio | hosted ratio |")
    print("|---|---|---|---|---|---|")
    for rate in (44100, 48000, 96000, 192000):
        for block in (32, 128, 512, 2048):
            key = f"rate:{rate}/block:{block}"
            chain, plugin = ns(timed[f"processBlockAtRate/{key}"]), ns(hosted[f"hostedVst3/{key}"])
            floor, hosted_floor = ns(timed[f"bareReverbAtRate/{key}"]), ns(hosted[f"bareReverbAtRate/{key}"])
            print(f"| {rate / 1000:g} kHz, {block} | {chain:,.0f} | {plugin:,.0f} | {floor:,.0f} | {chain / floor:.2f} | "
                  f"{plugin / hosted_floor:.2f} |")

    print_sleep_tables(timed, hosted)

    print("\n| instances, 512-sample blocks, 48 kHz | ns per sample per instance | against one instance |")
    print("|---|---|---|")
    one = per_sample(timed["processInstances/instances:1"], 512)
    for count in (1, 2, 4, 8, 16, 32, 64):
        cost = per_sample(timed[f"processInstances/instances:{count}"], count * 512)
        print(f"| {count} | {cost:.2f} | {cost / one:.2f} |")

    frame, fft = ns(timed["computeSpectrumFrame"]), ns(timed["bareFrequencyOnlyTransform"])
    print("\n| message thread | µs | baseline | ratio | share of the 33 ms frame |")
    print("|---|---|---|---|---|")
    print(f"| computeSpectrumFrame | {frame / 1e3:.1f} | 2048-point dsp::FFT, {fft / 1e3:.1f} µs | {frame / fft:.2f} | "
          f"{100 * frame / FRAME_BUDGET_NS:.2f} % |")
    for name, label in (("fullEditorPaint", "full editor paint, 580 × 520, with the knobs and box"),
                        ("windowPaint/cached:0", "the window's own drawing, all drawn"),
                        ("windowPaint/cached:1", "the window's own drawing, cached backdrop"),
                        ("drawSpectrumOnly", "drawSpectrum alone")):
        paint = ns(timed[name])
        print(f"| {label} | {paint / 1e3:,.0f} | frame budget, 33,000 µs | {paint / FRAME_BUDGET_NS:.3f} | "
              f"{100 * paint / FRAME_BUDGET_NS:.1f} % |")

    print("\n| heap held by | bytes |")
    print("|---|---|")
    for rate in (44100, 48000, 96000, 192000):
        held = memory[f"processorMemory/{rate}/iterations:3"]["bytes"]
        print(f"| one processor, constructed and prepared ({rate / 1000:g} kHz, 512) | {held:,.0f} |")
    print(f"| one open editor | {memory['editorMemory/iterations:3']['bytes']:,.0f} |")

    table, peers = peer_table(build)
    print("\n" + table)
    draw(timed, hosted, peers, Path(__file__).resolve().parent.parent / "docs")


if __name__ == "__main__":
    main()
