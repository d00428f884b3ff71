#!/usr/bin/python3
"""bench/compare_builds.py run as a process from another folder, against stand-in build folders
whose benchmark program prints fixed Google Benchmark JSON (or crashes, or prints nonsense), so
that its ratios and its refusals can be checked against known figures.

usage: compare_builds_test.py SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(sys.argv.pop(1)).resolve() / "bench" / "compare_builds.py" if __name__ == "__main__" else None


def repetitions(name, times, error=False):
    """One JSON entry per repetition of a benchmark, CPU ns as given."""
    entries = []
    for time in times:
        entry = {"name": name, "run_name": name, "run_type": "iteration", "time_unit": "ns", "cpu_time": time}
        if error:
            entry.update(error_occurred=True, error_message="failed", cpu_time=0)
        entries.append(entry)
    return entries


def instance_figures(process=(1000, 1100, 1250), reverb=(500, 510, 520)):
    """Per-instance ns at 1, 16 and 64 instances, as the program's whole times; the fastest
    repetition in the middle, so that neither the first nor the last gives the figures."""
    entries = []
    for subject, per_instance in (("processInstances", process), ("reverbInstances", reverb)):
        for count, ns in zip((1, 16, 64), per_instance):
            entries += repetitions(f"{subject}/instances:{count}", (count * ns * 1.5, count * ns, count * ns * 1.25))
    return entries


class StandIn:
    """A build folder whose bench/NAME is a shell script: prints the JSON, or runs a command."""

    def __init__(self, root, name, program_name="vendrill_benchmarks", benchmarks=None, command=None):
        self.folder = Path(root) / name
        bench = self.folder / "bench"
        bench.mkdir(parents=True)
        program = bench / program_name
        if benchmarks is not None:
            (bench / "output.json").write_text(json.dumps({"benchmarks": benchmarks}))
            command = f'cat "{bench / "output.json"}"'
        program.write_text(f"#!/bin/sh\n{command}\n")
        program.chmod(0o755)


class CompareBuilds(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def run_script(self, *arguments):
        # From another folder, so that nothing depends on the source tree being the working one.
        return subprocess.run([sys.executable, str(SCRIPT), *map(str, arguments)], cwd=self.root,
                              capture_output=True, text=True, timeout=60)

    def test_instance_ratios_are_per_instance_against_one_from_the_fastest_repetitions(self):
        old = StandIn(self.root, "old", benchmarks=instance_figures())
        new = StandIn(self.root, "new", benchmarks=instance_figures(process=(1000, 1000, 990)))
        result = self.run_script(old.folder, new.folder, "instances", 2)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = {line.split(" | ")[0]: line for line in result.stdout.splitlines() if line.startswith("| ")}
        for row, expected in (("| process 16", "| 1,100 | 1,000 | 1.100 | 1,000 | 1,000 | 1.000 |"),
                              ("| process 64", "| 1,250 | 1,000 | 1.250 | 990 | 1,000 | 0.990 |"),
                              ("| reverb 16", "| 510 | 500 | 1.020 | 510 | 500 | 1.020 |"),
                              ("| reverb 64", "| 520 | 500 | 1.040 | 520 | 500 | 1.040 |")):
            with self.subTest(row=row):
                self.assertIn(row, rows)
                self.assertTrue(rows[row].endswith(expected), rows[row])
        self.assertIn("old, process 64 instances, each run: 1.250 1.250 (from 1.250 to 1.250)", result.stdout)
        self.assertIn("new, process 64 instances, each run: 0.990 0.990 (from 0.990 to 0.990)", result.stdout)

    def test_block_ratios_stand_against_the_bare_reverb(self):
        benchmarks = []
        for block, ns in zip((32, 128, 512, 2048), (300, 1000, 4000, 16000)):
            benchmarks += repetitions(f"processBlockAtRate/rate:48000/block:{block}", (ns,))
            benchmarks += repetitions(f"bareReverbAtRate/rate:48000/block:{block}", (ns * 4,))
        build = StandIn(self.root, "build", benchmarks=benchmarks)
        result = self.run_script(build.folder, build.folder, "inprocess", 1)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("| block | old ns | bare ns | old ratio | new ns | bare ns | new ratio |", result.stdout)
        self.assertIn("| 512 | 4,000 | 16,000 | 0.250 | 4,000 | 16,000 | 0.250 |", result.stdout)

    def test_refusals(self):
        without_reverb = [entry for entry in instance_figures() if not entry["name"].startswith("reverb")]
        with_error = [entry for entry in instance_figures() if entry["name"] != "reverbInstances/instances:64"]
        with_error += repetitions("reverbInstances/instances:64", (1,), error=True)
        cases = {
            "an older build": (dict(benchmarks=without_reverb), 1, "has no result for reverbInstances/instances:16"),
            "a benchmark that reported an error": (dict(benchmarks=with_error), 1, "has no result for reverbInstances/instances:64"),
            "a crashing program": (dict(command="kill -SEGV $$"), 1, "killed by signal 11"),
            "a failing program": (dict(command="echo broken >&2; exit 3"), 1, "exit status 3): broken"),
            "output that is not JSON": (dict(command="echo hello"), 1, "failed (Expecting value"),
            "no benchmark matched": (dict(command="echo '{}'"), 1, "failed ('benchmarks')"),
            "RUNS that is not a number": (dict(benchmarks=instance_figures()), "abc", "RUNS must be a whole number"),
            "RUNS of zero": (dict(benchmarks=instance_figures()), 0, "RUNS must be a whole number"),
            "a fractional RUNS": (dict(benchmarks=instance_figures()), "1.5", "RUNS must be a whole number"),
            "a negative RUNS": (dict(benchmarks=instance_figures()), -1, "RUNS must be a whole number"),
        }
        for index, (case, (program, runs, message)) in enumerate(cases.items()):
            with self.subTest(case=case):
                good = StandIn(self.root, f"good{index}", benchmarks=instance_figures())
                bad = StandIn(self.root, f"bad{index}", **program)
                result = self.run_script(good.folder, bad.folder, "instances", runs)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)

    def test_a_program_that_is_not_one_is_refused_before_anything_runs(self):
        good = StandIn(self.root, "good", benchmarks=instance_figures())
        not_executable = StandIn(self.root, "plain", benchmarks=instance_figures())
        (not_executable.folder / "bench" / "vendrill_benchmarks").chmod(0o644)
        folder_instead = Path(self.root) / "folder"
        (folder_instead / "bench" / "vendrill_benchmarks").mkdir(parents=True)
        for build in (not_executable.folder, folder_instead, Path(self.root) / "missing"):
            with self.subTest(build=build.name):
                result = self.run_script(good.folder, build, "instances", 1)
                self.assertEqual(result.returncode, 1)
                self.assertIn("is missing or not a program", result.stderr)

    def test_unknown_kind_or_missing_arguments_print_the_usage(self):
        good = StandIn(self.root, "good", benchmarks=instance_figures())
        for arguments in ((good.folder, good.folder, "sideways"), (good.folder,), ()):
            with self.subTest(arguments=len(arguments)):
                result = self.run_script(*arguments)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("usage: bench/compare_builds.py"), result.stderr)


if __name__ == "__main__":
    unittest.main()
