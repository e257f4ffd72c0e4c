#!/usr/bin/env python3
"""Measures a recording of the speaker against the timeline that was played.

    speaker_measure.py RECORDING.raw TIMELINE.txt [--rate 48000] [--check] [--report]
    speaker_measure.py RECORDING.raw - [--rate 48000]
    speaker_measure.py RECORDING.raw --gaps [--rate 48000]

The recording is raw S16LE mono. The timeline is what tone_probe prints: lines
"tone START END HZ DIVISOR [QUEUED]" and "cut TIME [DONE]", in seconds from the first
tone's start. QUEUED and DONE say when the speaker had the tone or the cut: a probe held
up by the machine after it took the time hands them over late, and what was due in the
meantime is not heard as the timeline says (the scheduler's doing, not the speaker's).
The recording's first sound stands for the first tone's start (the device opens when it
likes, so only times relative to it count).

With "-" for the timeline it only prints what it hears, one line a piece, in seconds
from the first sound: "piece START LENGTH HZ".

The recording is split into sounds (runs without a stretch of silence) and each sound at
the square wave's zero crossings into pieces of one frequency; where the frequency changes
without a break, the boundary is where the phase of the one wave hands over to the other.
Each piece is matched against the audible tones of the timeline (tones that follow each
other at the same frequency count as one; a cut ends the tone it falls in).

--check fails (exit 1) unless the pieces match the tones one for one: frequency within
1%, start and length within half a period (and the time by which the probe handed the
tone or its cut over late), and nothing heard where the timeline is silent. --report prints each piece, --errors each piece's errors (start and length in
seconds, frequency as a fraction) as "error START LENGTH FREQUENCY"; the last line gives
the worst errors.

With --gaps it lists the stretches of silence shorter than GAP_LONGEST inside the sound
(between its first and its last sound), which a stream of tones played back to back must
not hold: one line "gap START MS" each (START in seconds from the first sound), then
"gaps COUNT longest MS".

Where one tone follows another whose frequency differs by only a few per cent, the
boundary between them is less sharp: the measurement itself is then good to about 0.1 ms.
"""

import argparse
import struct
import sys

AUDIBLE_BELOW = 20000.0
# Zero samples in a row that make a break: a sounding square wave never holds two, and a
# break of a fraction of a millisecond (a tone queued a moment late) must not be read
# as one sound whose frequency changes.
SILENT_SAMPLES = 3
GAP_LONGEST = 0.010  # seconds: longer silences are the timeline's own pauses


def read_samples(path):
    data = open(path, "rb").read()
    count = len(data) // 2
    return struct.unpack("<%dh" % count, data[: count * 2])


def read_timeline(path, rate):
    """The audible stretches [start, end, hz, late] that the timeline should give. A cut
    ends the tones printed before it; tones that follow each other at one frequency are
    one stretch. late: how much later than the timeline says the stretch may start or
    end, where the probe handed its tone or its cut over late."""
    tones = []
    for line in open(path):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "tone":
            start = float(parts[1])
            queued = float(parts[5]) if len(parts) > 5 else start
            tones.append([start, float(parts[2]), float(parts[3]), max(0.0, queued - start)])
        elif parts[0] == "cut":
            cut = float(parts[1])
            done = float(parts[2]) if len(parts) > 2 else cut
            for tone in tones:
                if tone[1] > cut:
                    tone[1] = cut
                    tone[3] = max(tone[3], done - cut)
    pieces = []
    for start, end, hz, late in tones:
        if end <= start or hz >= AUDIBLE_BELOW or hz >= rate / 2:
            continue
        if pieces and abs(pieces[-1][1] - start) < 0.5 / rate and abs(pieces[-1][2] - hz) < 1e-6:
            pieces[-1][1] = end
            pieces[-1][3] = max(pieces[-1][3], late)
        else:
            pieces.append([start, end, hz, late])
    return pieces


def sounds(samples, rate):
    """(first, last + 1) sample index of each run of sound."""
    gap = SILENT_SAMPLES
    runs = []
    start = None
    zeros = 0
    for i, v in enumerate(samples):
        if v != 0:
            if start is None:
                start = i
            zeros = 0
            last = i
        elif start is not None:
            zeros += 1
            if zeros >= gap:
                runs.append((start, last + 1))
                start = None
    if start is not None:
        runs.append((start, last + 1))
    return runs


def crossings(samples, first, end):
    """Interpolated sample positions where the wave changes sign."""
    result = []
    prev_i, prev_v = None, 0
    for i in range(first, end):
        v = samples[i]
        if v == 0:
            continue
        if prev_i is not None and (v > 0) != (prev_v > 0):
            result.append(prev_i + (i - prev_i) * prev_v / (prev_v - v))
        prev_i, prev_v = i, v
    return result


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def fit(xs, ks):
    """Least squares x = a + k * h over the crossings ks."""
    n = len(ks)
    mk = sum(ks) / n
    mx = sum(xs[k] for k in ks) / n
    var = sum((k - mk) ** 2 for k in ks)
    h = sum((k - mk) * (xs[k] - mx) for k in ks) / var
    return mx - h * mk, h


def split_sound(samples, first, end, rate):
    """Pieces [start, end, hz] (seconds from sample 0) of one sound."""
    xs = crossings(samples, first, end)
    halves = [b - a for a, b in zip(xs, xs[1:])]
    if len(halves) < 2:
        return [[first / rate, end / rate, 0.0]]
    # Runs of half-periods of one length: a change of more than 1.2% starts a new run.
    runs = [[0, 0]]  # first and last half index
    for k in range(1, len(halves)):
        run = runs[-1]
        ref = median(halves[run[0]:run[1] + 1])
        if abs(halves[k] - ref) > 0.012 * ref:
            runs.append([k, k])
        else:
            run[1] = k
    # A run of one or two half-periods between two others is the wave that straddles a
    # change of frequency.
    runs = [r for i, r in enumerate(runs)
            if not (0 < i < len(runs) - 1 and r[1] - r[0] < 2)]
    # Each run's crossings, numbered through the whole sound, lie on a line; the one
    # next to a change of frequency may belong to the other side, so it is left out.
    lines = []
    for i, (h0, h1) in enumerate(runs):
        ks = list(range(h0, h1 + 2))
        if i > 0 and len(ks) > 3:
            ks = ks[1:]
        if i < len(runs) - 1 and len(ks) > 3:
            ks = ks[:-1]
        lines.append(fit(xs, ks))
    result = []
    for i, (a, h) in enumerate(lines):
        start = first
        if i > 0:
            # The phase runs on through the change: the boundary is where the two lines
            # give the same crossing number.
            pa, ph = lines[i - 1]
            start = (pa / ph - a / h) / (1 / ph - 1 / h)
            result[-1][1] = start
        result.append([start, end, h])
    return [[s / rate, e / rate, rate / (2 * h)] for s, e, h in result]


def measure(samples, rate):
    pieces = []
    for first, end in sounds(samples, rate):
        pieces.extend(split_sound(samples, first, end, rate))
    return pieces


def gaps(samples, rate):
    """(start, length) in samples of each silence shorter than GAP_LONGEST inside the
    sound."""
    found = []
    first = next((i for i, v in enumerate(samples) if v != 0), None)
    if first is None:
        return found
    zeros_from = None
    for i in range(first, len(samples)):
        if samples[i] == 0:
            if zeros_from is None:
                zeros_from = i
        elif zeros_from is not None:
            if i - zeros_from < GAP_LONGEST * rate:
                found.append((zeros_from - first, i - zeros_from))
            zeros_from = None
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("recording")
    parser.add_argument("timeline", nargs="?", default="-")
    parser.add_argument("--gaps", action="store_true",
                        help="list the short silences inside the sound")
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--report", action="store_true")
    parser.add_argument("--errors", action="store_true",
                        help="print each piece's start, length and frequency error")
    args = parser.parse_args()

    rate = args.rate
    samples = read_samples(args.recording)
    if args.gaps:
        found = gaps(samples, rate)
        for start, length in found:
            print("gap %.6f %.3f" % (start / rate, length / rate * 1000))
        print("gaps %d longest %.3f" % (len(found), max((n for _, n in found), default=0) / rate * 1000))
        return
    got = measure(samples, rate)
    if args.timeline == "-":
        for start, end, hz in got:
            print("piece %.6f %.6f %.3f" % (start - got[0][0], end - start, hz))
        return
    want = read_timeline(args.timeline, rate)
    failures = []
    if not want:
        if got:
            failures.append("sound where the timeline is silent")
    elif not got:
        failures.append("the recording is silent")
    else:
        base = got[0][0] - want[0][0]
        got = [[s - base, e - base, hz] for s, e, hz in got]
        if len(got) != len(want):
            failures.append("%d pieces of sound, %d expected" % (len(got), len(want)))
        worst_start = worst_length = worst_freq = 0.0
        for k, (w, g) in enumerate(zip(want, got)):
            half = 0.5 / w[2] + w[3]
            start_err = g[0] - w[0]
            length_err = (g[1] - g[0]) - (w[1] - w[0])
            freq_err = (g[2] - w[2]) / w[2]
            worst_start = max(worst_start, abs(start_err))
            worst_length = max(worst_length, abs(length_err))
            worst_freq = max(worst_freq, abs(freq_err))
            if args.errors:
                print("error %.9f %.9f %.9f" % (start_err, length_err, freq_err))
            if args.report:
                print("piece %2d  %8.2f Hz (want %8.2f)  start %9.3f ms (%+.3f)  "
                      "length %8.3f ms (%+.3f)" % (k, g[2], w[2], g[0] * 1e3, start_err * 1e3,
                                                   (g[1] - g[0]) * 1e3, length_err * 1e3))
            if abs(freq_err) > 0.01:
                failures.append("piece %d: %.2f Hz, want %.2f" % (k, g[2], w[2]))
            if abs(start_err) > half:
                failures.append("piece %d: starts %.3f ms off" % (k, start_err * 1e3))
            if abs(length_err) > half:
                failures.append("piece %d: %.3f ms long, want %.3f" % (k, (g[1] - g[0]) * 1e3,
                                                                      (w[1] - w[0]) * 1e3))
        print("pieces %d  worst start error %.3f ms  worst length error %.3f ms  "
              "worst frequency error %.3f%%" % (len(got), worst_start * 1e3,
                                                worst_length * 1e3, worst_freq * 100))
    for f in failures:
        print("FAIL: " + f)
    if args.check and failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
