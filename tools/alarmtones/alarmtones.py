#!/usr/bin/python3
"""Writes the three alarm tones as 16-bit mono WAV files.

Usage: alarmtones.py <output directory>

The tones follow the usual pulse patterns of medical alarms: low priority two
pulses, medium priority three pulses, high priority two bursts of five
pulses. Every pulse is a harmonic-rich tone (fundamental plus four
harmonics) with soft edges, so it is easy to localise and does not click.
The output is deterministic: the same script writes the same bytes.
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
AMPLITUDE = 0.5  # of full scale; leaves headroom for the harmonics

# Notes of the melodies (Hz).
C5, A4, F4 = 523.25, 440.0, 349.23


def pulse(freq, ms):
    """One pulse: fundamental and four harmonics, 15 % rise and fall."""
    n = int(RATE * ms / 1000)
    edge = max(1, int(n * 0.15))
    weights = [1.0, 0.5, 0.35, 0.25, 0.2]
    norm = sum(weights)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(w * math.sin(2 * math.pi * freq * (k + 1) * t) for k, w in enumerate(weights)) / norm
        if i < edge:
            v *= i / edge
        elif i >= n - edge:
            v *= (n - 1 - i) / edge
        out.append(v * AMPLITUDE)
    return out


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


def sequence(parts):
    """parts: list of (freq, ms) for a pulse or (None, ms) for a pause."""
    out = []
    for freq, ms in parts:
        out += silence(ms) if freq is None else pulse(freq, ms)
    return out


def low():
    # Two pulses, falling.
    return sequence([(A4, 200), (None, 200), (F4, 200), (None, 200)])


def medium():
    # Three pulses, c-a-f.
    return sequence([(C5, 200), (None, 150), (A4, 200), (None, 150), (F4, 200), (None, 200)])


def high():
    # Burst of five: three pulses, a longer pause, two pulses; twice.
    burst = [(C5, 150), (None, 80), (A4, 150), (None, 80), (F4, 150), (None, 300),
             (A4, 150), (None, 80), (F4, 150)]
    return sequence(burst + [(None, 700)] + burst + [(None, 200)])


def write(path, samples):
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s)) * 32767))) for s in samples)
    tmp = path + ".part"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: alarmtones.py <output directory>\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn in (("alarm_low.wav", low), ("alarm_medium.wav", medium), ("alarm_high.wav", high)):
        write(os.path.join(out, name), fn())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
