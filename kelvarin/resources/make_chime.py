#!/usr/bin/env python3
"""Synthesizes dingdong.wav, the new-message chime: two soft bell tones, high then low.

Usage: python3 make_chime.py [output.wav]   (default: dingdong.wav beside this script)

Each tone is a small additive bell: a fundamental with a few quieter partials, a
few milliseconds of attack and an exponential decay. The output is 16-bit PCM mono
at 22050 Hz and fully deterministic, so re-running the script reproduces the file.
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH_S = 0.58
PEAK = 0.55  # of full scale: audible but never harsh

# (start time in s, fundamental in Hz, decay time constant in s)
TONES = [
    (0.000, 987.77, 0.11),  # B5, "ding"
    (0.170, 783.99, 0.14),  # G5, "dong"
]

# (frequency ratio to the fundamental, relative amplitude); the 2.76 partial gives the bell colour
PARTIALS = [(1.0, 1.0), (2.0, 0.28), (2.76, 0.12), (4.07, 0.04)]

ATTACK_S = 0.004
FADE_OUT_S = 0.03


def tone_sample(t, freq, decay):
    if t < 0:
        return 0.0
    attack = min(1.0, t / ATTACK_S)
    value = 0.0
    for ratio, amp in PARTIALS:
        # Higher partials die away faster, as on a struck bar.
        value += amp * math.exp(-t * ratio / decay) * math.sin(2 * math.pi * freq * ratio * t)
    return attack * value


def synthesize():
    count = int(RATE * LENGTH_S)
    raw = []
    for i in range(count):
        t = i / RATE
        raw.append(sum(tone_sample(t - start, freq, decay) for start, freq, decay in TONES))
    scale = PEAK / max(abs(v) for v in raw)
    fade_len = int(RATE * FADE_OUT_S)
    frames = bytearray()
    for i, v in enumerate(raw):
        remaining = count - i
        if remaining < fade_len:
            v *= remaining / fade_len
        frames += struct.pack("<h", int(round(v * scale * 32767)))
    return bytes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "dingdong.wav")
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(synthesize())
    print(f"wrote {out}: {os.path.getsize(out)} bytes, {LENGTH_S} s")


if __name__ == "__main__":
    main()
