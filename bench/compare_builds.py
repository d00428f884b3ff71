#!/usr/bin/python3
"""Compares two builds' processBlock at 48 kHz, in-process or hosted through JUCE's VST3 hosting,
each against the bare juce::Reverb measured in the same run of the same program. The two builds'
programs run in alternation (old, new, then new, old, ...), so that a slow spell of the shared
machine falls on both; each run takes the fastest of five repetitions in random interleaved
order, and the table shows the median over the runs.

usage: bench/compare_builds.py OLD_BUILD_DIR NEW_BUILD_DIR {inprocess,hosted} [RUNS]   (default: 12)
"""
import collections
import json
import statistics
import subprocess
import sys
from pathlib import Path

BLOCKS = (32, 128, 512, 2048)
KINDS = {
    "inprocess": ("vendrill_benchmarks", "processBlockAtRate"),
    "hosted": ("vendrill_hosted_benchmarks", "hostedVst3"),
}


def fastest_per_benchmark(program, subject):
    """CPU ns of each benchmark's fastest repetition in one run of the program."""
    output = subprocess.run([str(program), f"--benchmark_filter=^({subject}|bareReverbAtRate)/rate:48000/",
                             "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                             "--benchmark_min_time=0.05", "--benchmark_format=json"],
                            check=True, capture_output=True, text=True).stdout
    fastest = {}
    for benchmark in json.loads(output)["benchmarks"]:
        if benchmark.get("run_type") == "iteration" and benchmark["time_unit"] == "ns":
            name = benchmark["run_name"]
            fastest[name] = min(fastest.get(name, float("inf")), benchmark["cpu_time"])
    return fastest


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[3] not in KINDS:
        sys.exit(__doc__.strip().splitlines()[-1])
    program_name, subject = KINDS[sys.argv[3]]
    runs = int(sys.argv[4]) if len(sys.argv) == 5 else 12
    programs = {"old": Path(sys.argv[1]) / "bench" / program_name, "new": Path(sys.argv[2]) / "bench" / program_name}
    for program in programs.values():
        if not program.exists():
            sys.exit(f"compare_builds: {program} is missing; build it first")

    figures = collections.defaultdict(list)  # (build, block) -> [(ns, bare ns)], one per run
    for run in range(runs):
        for build in ("old", "new") if run % 2 == 0 else ("new", "old"):
            fastest = fastest_per_benchmark(programs[build], subject)
            for block in BLOCKS:
                figures[(build, block)].append((fastest[f"{subject}/rate:48000/block:{block}"],
                                                fastest[f"bareReverbAtRate/rate:48000/block:{block}"]))

    print(f"{subject}, stereo, 48 kHz: median over {runs} runs of each build, in alternation")
    print("| block | old ns | bare ns | old ratio | new ns | bare ns | new ratio |")
    print("|---|---|---|---|---|---|---|")
    for block in BLOCKS:
        cells = []
        for build in ("old", "new"):
            runs_of_build = figures[(build, block)]
            cells += [f"{statistics.median(ns for ns, _ in runs_of_build):,.0f}",
                      f"{statistics.median(bare for _, bare in runs_of_build):,.0f}",
                      f"{statistics.median(ns / bare for ns, bare in runs_of_build):.3f}"]
        print(f"| {block} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
