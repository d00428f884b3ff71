#!/usr/bin/python3
"""Compares two builds in alternation (old, new, then new, old, ...), so that a slow spell of the
shared machine falls on both; each run takes the fastest of five repetitions in random
interleaved order, and each figure stands beside a baseline from the same run of the same
program:
  inprocess  processBlock, stereo, 48 kHz, against the bare juce::Reverb;
  hosted     the built VST3 through JUCE's VST3 hosting, against the bare juce::Reverb;
  instances  16 and 64 instances processed in turn, per instance, against one instance: the
             whole processor, and the plug-in's reverb alone.
The table shows the median over the runs; for instances, each run's ratio is printed as well,
since that figure moves with what else uses the shared caches. Giving one build folder twice
shows how far the same program's figures move between runs.

usage: bench/compare_builds.py OLD_BUILD_DIR NEW_BUILD_DIR {inprocess,hosted,instances} [RUNS]   (default: 12)
"""
import collections
import json
import os
import re
import statistics
import subprocess
import sys
from pathlib import Path

BLOCKS = (32, 128, 512, 2048)
INSTANCE_COUNTS = (16, 64)

# What one kind runs and prints: the program, the benchmarks it runs (every row's two names must
# be among them), the table's headline and first column, what its time and baseline columns
# hold, and its rows: {row: (subject, baseline, how many instances share the subject's time)}.
Kind = collections.namedtuple("Kind", "program benchmark_filter headline row_name time_name baseline_name rows")


def block_rows(subject):
    """Each block size against the bare reverb at that size."""
    return {block: (f"{subject}/rate:48000/block:{block}", f"bareReverbAtRate/rate:48000/block:{block}", 1) for block in BLOCKS}


KINDS = {
    "inprocess": Kind("vendrill_benchmarks", "^(processBlockAtRate|bareReverbAtRate)/rate:48000/",
                      "processBlockAtRate, stereo, 48 kHz", "block", "ns", "bare ns", block_rows("processBlockAtRate")),
    "hosted": Kind("vendrill_hosted_benchmarks", "^(hostedVst3|bareReverbAtRate)/rate:48000/",
                   "hostedVst3, stereo, 48 kHz", "block", "ns", "bare ns", block_rows("hostedVst3")),
    "instances": Kind("vendrill_benchmarks", "^(processInstances|reverbInstances)/instances:(1|16|64)$",
                      "instances in turn, stereo, 48 kHz, 512 samples", "in turn", "ns per instance", "one instance ns",
                      {f"{label} {count}": (f"{subject}/instances:{count}", f"{subject}/instances:1", count)
                       for label, subject in (("process", "processInstances"), ("reverb", "reverbInstances"))
                       for count in INSTANCE_COUNTS}),
}


def fastest_per_benchmark(program, benchmark_filter):
    """CPU ns of each benchmark's fastest repetition in one run of the program; a repetition
    that reported an error counts as missing."""
    result = subprocess.run([str(program), f"--benchmark_filter={benchmark_filter}",
                             "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                             "--benchmark_min_time=0.05", "--benchmark_format=json"],
                            capture_output=True, text=True)
    try:
        if result.returncode < 0:
            raise ValueError(f"killed by signal {-result.returncode}")
        if result.returncode != 0:
            raise ValueError(f"exit status {result.returncode}")
        benchmarks = json.loads(result.stdout)["benchmarks"]
    except (ValueError, KeyError, TypeError) as error:
        sys.exit(f"compare_builds: {program} failed ({error}): {result.stderr.strip()}")
    fastest = {}
    for benchmark in benchmarks:
        if benchmark.get("run_type") == "iteration" and benchmark.get("time_unit") == "ns" and not benchmark.get("error_occurred"):
            name = benchmark["run_name"]
            fastest[name] = min(fastest.get(name, float("inf")), benchmark["cpu_time"])
    return fastest


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[3] not in KINDS:
        sys.exit(__doc__.strip().splitlines()[-1])
    kind = KINDS[sys.argv[3]]
    runs = sys.argv[4] if len(sys.argv) == 5 else "12"
    if not re.fullmatch("[0-9]+", runs) or int(runs) < 1:
        sys.exit("compare_builds: RUNS must be a whole number, at least 1")
    runs = int(runs)
    programs = {"old": Path(sys.argv[1]) / "bench" / kind.program, "new": Path(sys.argv[2]) / "bench" / kind.program}
    for program in programs.values():
        if not program.is_file() or not os.access(program, os.X_OK):
            sys.exit(f"compare_builds: {program} is missing or not a program; build it first")

    figures = collections.defaultdict(list)  # (build, row) -> [(ns, baseline ns)], one per run
    for run in range(runs):
        for build in ("old", "new") if run % 2 == 0 else ("new", "old"):
            fastest = fastest_per_benchmark(programs[build], kind.benchmark_filter)
            for row, (subject, baseline, shared_by) in kind.rows.items():
                for name in (subject, baseline):
                    if name not in fastest:
                        sys.exit(f"compare_builds: {programs[build]} has no result for {name}: it reported an error, "
                                 "or the build is older than that benchmark")
                figures[(build, row)].append((fastest[subject] / shared_by, fastest[baseline]))

    print(f"{kind.headline}: median over {runs} runs of each build, in alternation")
    print(f"| {kind.row_name} | old {kind.time_name} | {kind.baseline_name} | old ratio "
          f"| new {kind.time_name} | {kind.baseline_name} | new ratio |")
    print("|---|---|---|---|---|---|---|")
    for row in kind.rows:
        cells = []
        for build in ("old", "new"):
            runs_of_build = figures[(build, row)]
            cells += [f"{statistics.median(ns for ns, _ in runs_of_build):,.0f}",
                      f"{statistics.median(baseline for _, baseline in runs_of_build):,.0f}",
                      f"{statistics.median(ns / baseline for ns, baseline in runs_of_build):.3f}"]
        print(f"| {row} | " + " | ".join(cells) + " |")

    if sys.argv[3] == "instances":
        for build in ("old", "new"):
            for row in kind.rows:
                ratios = [ns / baseline for ns, baseline in figures[(build, row)]]
                print(f"{build}, {row} instances, each run: " + " ".join(f"{ratio:.3f}" for ratio in ratios)
                      + f" (from {min(ratios):.3f} to {max(ratios):.3f})")


if __name__ == "__main__":
    main()
