#!/usr/bin/env python3
"""Measures, on the built plug-in, the behaviour that docs/user-guide.md
reports in numbers: it renders test signals with `lumaslice render` and
reads the rendered samples back.

    scripts/guide-measurements.py [BUILD]     (default build/native)

Prints one section per topic. Needs only Python's standard library.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native")
TOOL = os.path.join(BUILD, "tools", "lumaslice", "lumaslice")
PLUGIN = os.path.join(BUILD, "plugin", "Lumaslice.so")
WORK = tempfile.mkdtemp(prefix="lumaslice-measure-")


def write_input(name, left, right, rate=44100):
    """16-bit stereo WAV from two lists of floats."""
    path = os.path.join(WORK, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for l, r in zip(left, right):
            frames += struct.pack("<hh", int(round(l * 32767)), int(round(r * 32767)))
        w.writeframes(bytes(frames))
    return path


def read_float_wav(path):
    """Channels of a 32-bit float WAV as lists."""
    data = open(path, "rb").read()
    pos, channels, samples = 12, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            assert bits == 32 and fmt in (3, 0xFFFE), "expected 32-bit float output"
        elif tag == b"data":
            samples = struct.unpack("<%df" % (len(body) // 4), body)
        pos += 8 + size + (size & 1)
    return [list(samples[c::channels]) for c in range(channels)]


def render(inp, *options):
    out = os.path.join(WORK, "out.wav")
    env = dict(os.environ, LUMASLICE_NO_DIALOGS="1")
    env.pop("DISPLAY", None)
    subprocess.run([TOOL, "render", "--plugin", PLUGIN, "--input", inp, "--output", out, "--no-png",
                    "--quiet", *options], check=True, env=env, stderr=subprocess.DEVNULL)
    return read_float_wav(out)


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


NOISE_MAX = 0.0131068  # the largest value of the noise term the output carries


def onsets(signal, threshold=NOISE_MAX * 1.05, quiet=64):
    """Samples where the signal first rises above the noise after at least `quiet` samples within it."""
    found, below = [], quiet
    for i, s in enumerate(signal):
        if s <= threshold:
            below += 1
        else:
            if below >= quiet:
                found.append(i)
            below = 0
    return found


def step_start(i, tempo, factor, rate):
    """First sample of the step that sample i lies in, on the plug-in's own grid of whole samples:
    a beat of trunc(60 / tempo x rate) samples, a step of a 16th of the pattern, truncated."""
    length = math.trunc(60.0 / tempo * rate) * factor
    step = length // 16
    return i - (i % length) % step


RATE = 44100
DC = 0.9  # a constant input: the gate and the glides show as the output level, far above the noise
seconds = lambda s: int(s * RATE)
dc_input = write_input("dc.wav", [DC] * seconds(8), [DC] * seconds(8))
OPEN = ["--set", "mix=1", "--set", "filter=lp1", "--set", "cutoff=1", "--set", "resonance=0",
        "--pattern", "cut=1; res=0"]


def section(title):
    print("\n== " + title)


section("channels: left 440 Hz, right 1000 Hz, gate open")
n = seconds(1)
left = [0.5 * math.sin(2 * math.pi * 440 * i / RATE) for i in range(n)]
right = [0.5 * math.sin(2 * math.pi * 1000 * i / RATE) for i in range(n)]
out = render(write_input("lr.wav", left, right), *OPEN, "--pattern", "vol=1")


def tone(signal, hz):
    re = sum(s * math.cos(2 * math.pi * hz * i / RATE) for i, s in enumerate(signal))
    im = sum(s * math.sin(2 * math.pi * hz * i / RATE) for i, s in enumerate(signal))
    return 2 * math.hypot(re, im) / len(signal)


body = out[0][RATE // 10:]
print("output 1: 440 Hz at %.3f, 1000 Hz at %.5f (inputs at 0.5)" % (tone(body, 440), tone(body, 1000)))
print("output 2: peak %.1f, %d of %d samples not 0.0" % (max(abs(s) for s in out[1]),
      sum(1 for s in out[1] if s != 0.0), len(out[1])))

section("noise floor: silent input")
silent = write_input("silence.wav", [0.0] * seconds(2), [0.0] * seconds(2))
for mix, extra in (("0", []), ("1", []), ("1", ["--pattern", "vol=0"]), ("0", ["--accumulate"])):
    o = render(silent, *OPEN, "--set", "mix=" + mix, "--pattern", "vol=1", *extra)[0]
    mix = " ".join([mix] + extra)
    mean = sum(o) / len(o)
    rms = math.sqrt(sum(s * s for s in o) / len(o))
    ac = math.sqrt(sum((s - mean) ** 2 for s in o) / len(o))
    print("mix %s: min %.7f max %.7f mean %.5f (%.1f dBFS) rms %.5f (%.1f dBFS), "
          "without the offset %.5f (%.1f dBFS)" % (mix, min(o), max(o), mean, db(mean), rms, db(rms), ac, db(ac)))

section("step lateness by block size: 120 BPM, x4, gate on the odd steps")
for rate in (44100, 48000):
    inp = dc_input if rate == 44100 else write_input("dc48.wav", [DC] * 8 * rate, [DC] * 8 * rate, rate)
    offset = None
    for block in (1, 64, 128, 256, 512, 1024, 2048):
        o = render(inp, *OPEN, "--tempo", "120", "--set", "factor=x4", "--set", "volume-smooth=0",
                   "--pattern", "vol=.x.x.x.x.x.x.x.x", "--block", str(block))[0]
        # The output leaves the noise a few samples after the step began to play (the glide and
        # the filter); blocks of one frame measure that delay, which the others then leave out.
        late = [i - step_start(i, 120, 4, rate) for i in onsets(o)[1:]]
        if offset is None:
            offset = min(late)
            print("%d Hz: the rise leaves the noise %d to %d samples after the step begins (block 1)"
                  % (rate, min(late), max(late)))
            continue
        late = [x - offset for x in late]
        print("%d Hz, block %4d (%5.1f ms): late by %.0f to %.0f samples, mean %.0f (%.1f ms mean, %.1f ms most)"
              % (rate, block, 1000.0 * block / rate, min(late), max(late), sum(late) / len(late),
                 1000 * sum(late) / len(late) / rate, 1000 * max(late) / rate))

section("shuffle: x4, 100%, gate on the odd (shuffled) steps only, 44100 Hz, block 64")
for tempo, amount in ((100, 1), (120, 1), (150, 1), (170, 1), (175, 1), (180, 1), (240, 0.5), (250, 0.5)):
    step = 60.0 / tempo * RATE / 4
    o = render(dc_input, *OPEN, "--tempo", str(tempo), "--set", "factor=x4", "--set", "shuffle=%g" % amount,
               "--set", "volume-smooth=0", "--pattern", "vol=.x.x.x.x.x.x.x.x", "--block", "64")[0]
    rises = onsets(o)[1:]
    delays = [i - step_start(i, tempo, 4, RATE) for i in rises]
    open_fraction = sum(1 for s in o if s > 0.5 * DC) / len(o)
    hold = math.trunc(tempo * amount * RATE * 0.0005)
    print("shuffle %g, %3d BPM: step %.1f ms, hold %d samples (%.1f ms); %d shuffled steps heard, starting %s ms late; "
          "gate open %.0f%% of the time (50%% without shuffle)"
          % (amount, tempo, 1000 * step / RATE, hold, 1000 * hold / RATE, len(delays),
             "%.1f" % (1000 * (sum(delays) / len(delays)) / RATE) if delays else "-", 100 * open_fraction))

section("no tempo from the host (--host bare): gate on step 0 only, x4")
o = render(dc_input, *OPEN, "--host", "bare", "--set", "factor=x4", "--set", "volume-smooth=0",
           "--pattern", "vol=x...............", "--block", "64")[0]
rises = onsets(o)
period = (rises[-1] - rises[0]) / (len(rises) - 1)
print("pattern repeats every %.0f samples: %.2f BPM for 4 beats at 44100 Hz" % (period, 4 * 60.0 * RATE / period))
o = render(dc_input, *OPEN, "--host", "bare", "--stopped", "--set", "factor=x4", "--set", "volume-smooth=0",
           "--pattern", "vol=x...............", "--block", "64")[0]
rises = onsets(o)
print("same with the host's transport stopped: %d rises in 8 s, every %.0f samples"
      % (len(rises), (rises[-1] - rises[0]) / (len(rises) - 1)))
o = render(dc_input, *OPEN, "--stopped", "--tempo", "100", "--set", "factor=x4", "--set", "volume-smooth=0",
           "--pattern", "vol=x...............", "--block", "64")[0]
rises = onsets(o)
print("a host at 100 BPM with its transport stopped: the pattern repeats every %.0f samples (%.2f BPM)"
      % ((rises[-1] - rises[0]) / (len(rises) - 1), 4 * 60.0 * RATE / ((rises[-1] - rises[0]) / (len(rises) - 1))))

section("volume glide: display against the time a full 0-to-1 step takes")
for rate in (44100, 48000):
    inp = dc_input if rate == 44100 else write_input("dc48.wav", [DC] * 8 * rate, [DC] * 8 * rate, rate)
    for smooth in ("0", "0.1", "0.25", "0.5", "0.75", "0.9", "1"):
        o = render(inp, *OPEN, "--tempo", "60", "--set", "factor=x12", "--set", "volume-smooth=" + smooth,
                   "--pattern", "vol=.x.x.x.x.x.x.x.x", "--block", "64")[0]
        # from leaving the noise to within the noise of the level at the end of the step
        start = onsets(o)[1]
        step = math.trunc(60.0 / 60 * rate) * 12 // 16
        full = o[step_start(start, 60, 12, rate) + step - 1]
        end = next(i for i in range(start, len(o)) if o[i] >= full - NOISE_MAX)
        print("%d Hz, VSMOO %-4s: display %4d ms, silent to full in %5d samples = %6.1f ms"
              % (rate, smooth, math.trunc(float(smooth) * 1000), end - start, 1000.0 * (end - start) / rate))

section("volume glide of half a step (0 to 0.5), VSMOO 0.5, 44100 Hz")
o = render(dc_input, *OPEN, "--tempo", "60", "--set", "factor=x12", "--set", "volume-smooth=0.5",
           "--pattern", "vol=0,0.5,0,0.5,0,0.5,0,0.5,0,0.5,0,0.5,0,0.5,0,0.5", "--block", "64")[0]
start = onsets(o)[1]
step = RATE * 12 // 16
full = o[step_start(start, 60, 12, RATE) + step - 1]
end = next(i for i in range(start, len(o)) if o[i] >= full - NOISE_MAX)
print("silent to half in %d samples = %.1f ms" % (end - start, 1000.0 * (end - start) / RATE))
