#!/usr/bin/python3
"""Compares what the Windows build made under wine with what the Linux build made.

usage: compare.py audio WINDOWS.wav LINUX.wav TOLERANCE
       compare.py window WINDOWS.png LINUX.png
Prints the largest difference found; exits 1 when it is above the tolerance.
"""
import sys

import numpy


def float_wav(path):
    """The samples of a 32-bit float WAV file, whatever chunks come before its data."""
    data = open(path, "rb").read()
    position = 12
    while position + 8 <= len(data):
        tag, size = data[position:position + 4], int.from_bytes(data[position + 4:position + 8], "little")
        if tag == b"data":
            return numpy.frombuffer(data[position + 8:position + 8 + size], dtype="<f4")
        position += 8 + size + (size & 1)
    sys.exit(f"compare: no data chunk in {path}")


def audio(windows, linux, tolerance):
    a, b = float_wav(windows), float_wav(linux)
    if a.shape != b.shape:
        print(f"lengths differ: {a.size} and {b.size} samples")
        return 1
    difference = float(numpy.max(numpy.abs(a.astype(numpy.float64) - b)))
    peak = float(numpy.max(numpy.abs(b)))
    print(f"largest sample difference {difference:.3g} (output peak {peak:.3g}, tolerance {tolerance:g}); "
          f"{int(numpy.count_nonzero(a != b))} of {a.size} samples differ")
    return 0 if difference <= tolerance and peak > 0.01 else 1


def ink_box(image, region, background):
    """The bounding box (left, right, top, bottom) of what stands out from the background."""
    ink = numpy.any(numpy.abs(image[region] - background) > 0.1, axis=-1)
    rows, columns = numpy.nonzero(ink)
    return (int(columns.min()), int(columns.max()), int(rows.min()), int(rows.max())) if rows.size else None


def window(windows, linux):
    """The default theme's fill, and a version line where the Linux window has its own. The text
    itself ("Version 2.5.0 Win" on Windows, "Version 2.5.0 Linux" on Linux, 117 pixels wide to
    the Windows line's 111 in the Linux build) is checked by the update tests on each; glyphs come
    out some ten per cent narrower under wine, so the two lines are set side by side by extent."""
    import matplotlib.image
    a, b = matplotlib.image.imread(windows)[..., :3], matplotlib.image.imread(linux)[..., :3]
    if a.shape != b.shape:
        print(f"window sizes differ: {a.shape} and {b.shape}")
        return 1
    height = a.shape[0]
    region = (slice(height - 40, height), slice(150, 380))
    theme = numpy.round(a[5, 5] * 255).astype(int).tolist()
    on_windows, on_linux = ink_box(a, region, b[height - 2, 2]), ink_box(b, region, b[height - 2, 2])
    print(f"theme fill {theme} (steel blue is [70, 130, 180]); version line's extent (left, right, top, bottom): "
          f"{on_windows} on Windows, {on_linux} on Linux")
    if theme != [70, 130, 180] or on_windows is None or on_linux is None:
        return 1
    width_ratio = (on_windows[1] - on_windows[0]) / max(1, on_linux[1] - on_linux[0])
    centres_apart = abs((on_windows[0] + on_windows[1]) - (on_linux[0] + on_linux[1])) / 2
    same_band = abs(on_windows[2] - on_linux[2]) <= 3 and abs(on_windows[3] - on_linux[3]) <= 3
    return 0 if 0.8 <= width_ratio <= 1.25 and centres_apart <= 10 and same_band else 1

if __name__ == "__main__":
    kind = sys.argv[1]
    sys.exit(audio(sys.argv[2], sys.argv[3], float(sys.argv[4])) if kind == "audio" else window(sys.argv[2], sys.argv[3]))
