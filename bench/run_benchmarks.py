#!/usr/bin/env python3
"""Runs Vendrill's benchmarks and prints Markdown tables of the figures, each beside the
baseline measured in the same run.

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


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    timed = run(build / "bench" / "vendrill_benchmarks", "--benchmark_min_time=0.5", "--benchmark_repetitions=3")
    memory = run(build / "bench" / "vendrill_memory_benchmarks")

    print(f"Machine: {platform.processor() or platform.machine()}, {platform.system()} {platform.release()}; "
          f"command: `python3 bench/run_benchmarks.py {build}`\n")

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


if __name__ == "__main__":
    main()
