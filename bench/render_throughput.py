#!/usr/bin/python3
"""Measures vendrill-render at production scale and draws docs/render-throughput.png:
- peak resident memory rendering a 1-minute and a 60-minute stereo 16-bit 48 kHz file with the
  default, automatic tail (the same, if the tool streams);
- throughput in rendered seconds of audio per wall-clock second: one file, and a batch of
  files with --jobs 1 and with --jobs = the number of cores (the batch's ratio to --jobs 1 is
  the figure that matters; on 2 cores it should approach 2);
- one 1-minute file to 16 bits with TPDF dither (the default) against --no-dither, the
  fastest of three runs each, taken in turn (the ratio is the figure that matters).
Each figure stands beside its baseline from the same run. Inputs are made in a scratch folder.

usage: bench/render_throughput.py [BUILD_DIR]   (default: build/release)
"""
import os
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

RATE = 48000


def write_input(path, seconds):
    """Stereo 16-bit noise, written a second at a time from one random second."""
    second = os.urandom(RATE * 4)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        for _ in range(seconds):
            out.writeframesraw(second)


def run(tool, *arguments):
    """Wall time and peak resident memory (MB) of one run of the tool."""
    start = time.monotonic()
    process = subprocess.Popen([str(tool), *arguments], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"render_throughput: {tool} {' '.join(arguments)} failed")
    return time.monotonic() - start, usage.ru_maxrss / 1024.0


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    tool = build / "tools/render/vendrill-render"
    if not tool.exists():
        sys.exit(f"render_throughput: no {tool}; build first")
    cores = len(os.sched_getaffinity(0))  # the cores this run may use (taskset limits them)

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        memory = {}
        for minutes in (1, 60):
            source = scratch / f"{minutes}min.wav"
            write_input(source, minutes * 60)
            # The default, automatic tail: memory stays flat with it too.
            seconds, peak = run(tool, str(source), str(scratch / f"out-{minutes}min.wav"))
            with wave.open(str(scratch / f"out-{minutes}min.wav"), "rb") as rendered:
                memory[minutes] = (peak, rendered.getnframes() / RATE / seconds)
            source.unlink()
            (scratch / f"out-{minutes}min.wav").unlink()

        files = 2 * cores
        stems = scratch / "stems"
        stems.mkdir()
        for i in range(files):
            write_input(stems / f"stem{i:02}.wav", 60)
        total = files * 60.0
        one, _ = run(tool, "--tail", "0", str(stems / "stem00.wav"), str(scratch / "one.wav"))
        dither = {"dithered": [], "--no-dither": []}
        for _ in range(3):
            for kind, times in dither.items():
                extra = ["--no-dither"] if kind == "--no-dither" else []
                seconds, _ = run(tool, "--tail", "0", *extra, str(stems / "stem00.wav"), str(scratch / "dither.wav"))
                times.append(seconds)
        batch = {}
        for jobs in (1, cores):
            out = scratch / f"jobs{jobs}"
            seconds, _ = run(tool, "--tail", "0", "--jobs", str(jobs), str(stems), str(out) + "/")
            batch[jobs] = total / seconds

    print("| render | peak resident memory | rendered s per wall s |")
    print("|---|---|---|")
    for minutes, (peak, speed) in memory.items():
        print(f"| one {minutes}-minute file | {peak:.0f} MB | {speed:.0f} |")
    print(f"| one 1-minute file of the batch | | {60.0 / one:.0f} |")
    plain = 60.0 / min(dither["--no-dither"])
    print(f"| one 1-minute file to 16 bits, --no-dither | | {plain:.0f} |")
    print(f"| one 1-minute file to 16 bits, TPDF dither | | {60.0 / min(dither['dithered']):.0f} "
          f"({60.0 / min(dither['dithered']) / plain:.2f} x --no-dither) |")
    for jobs, speed in batch.items():
        print(f"| batch of {files} one-minute files, --jobs {jobs} | | {speed:.0f} ({speed / batch[1]:.2f} x --jobs 1) |")

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("render_throughput: no matplotlib, no picture")
        return
    figure, (left, right) = plt.subplots(1, 2, figsize=(9, 3.4))
    left.bar([f"{m} min" for m in memory], [memory[m][0] for m in memory], color="#4682b4")
    left.set_ylabel("peak resident memory (MB)")
    left.set_title("one file, by length")
    labels = ["one file"] + [f"batch, --jobs {j}" for j in batch]
    right.bar(labels, [60.0 / one] + list(batch.values()), color=["#a52a2a", "#5f9ea0", "#daa520"])
    right.set_ylabel("rendered s per wall-clock s")
    right.set_title(f"throughput on {cores} cores")
    figure.tight_layout()
    Path("docs").mkdir(exist_ok=True)
    figure.savefig("docs/render-throughput.png", dpi=100)
    print("picture: docs/render-throughput.png")


if __name__ == "__main__":
    main()
