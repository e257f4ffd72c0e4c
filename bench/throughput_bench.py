#!/usr/bin/env python3
"""The programs on big files: CPU time (user + sys) against cat of the same file into
the same directory; peak memory (max RSS) on the big file and on one a tenth of its
size; for kvt, the bytes written to the terminal; the CPU of a small run with and
without a sound device.

    bench/throughput_bench.py [flag|kvt]... [--quick] [--rows]

flag moves generated messages without alarms: 60 MB of text lines; 68 MB where every
fourth line is a DE line with NR, a blank line or an end line (the lines that take the
close look); and 5,000,000 precedence lines "PP 000", whose figure is the CPU per line
beyond that of a small run. The small run moves a 2 KB message, with the ALSA null
device and with no device that opens. kvt transfers a generated 1,000,000-line Routine
traffic file. The programs run on an 80x25 pseudo-terminal; their closing 3 s wait is
in their CPU time (it costs little) but not in cat's. Each figure is the median of
several runs, the runs of the programs and of cat taken in turn, so that the load of a
shared machine falls on both alike. --quick uses files a tenth of the size and fewer
runs.
"""

import os
import statistics
import sys

import kelbench as kb

QUICK = "--quick" in sys.argv
MIB = 1024
RUNS = 3 if QUICK else 5
SMALL_RUNS = 5 if QUICK else 9


def cat_cpu(path, directory):
    """cat's CPU time for the file into the directory."""
    copy = os.path.join(directory, "cat-copy")
    cpu = kb.run_plain(["/bin/cat", path], directory, copy)[0]
    os.remove(copy)
    return cpu


def clear(directory, keep=()):
    for f in os.listdir(directory):
        if f not in keep:
            os.remove(os.path.join(directory, f))


def write_lines(site, number, lines):
    """A message file M<number>.M$ of these lines, each ended by CR LF."""
    path = os.path.join(site.exchange, "M%d.M$" % number)
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    return path


def special_message(site, number, megabytes):
    """Text lines, every fourth line a DE line with NR, a blank line or an end line in
    turn."""
    specials = [lambda n: b"DE STATION NR %d" % n, lambda n: b"", lambda n: b"NNNN"]
    lines = [b"DE STATION NR 1"]
    size = 0
    n = 0
    while size < megabytes * 1e6:
        n += 1
        group = [b"TEXT %d OF MESSAGE %d" % (k, n) for k in range(3)] + [specials[n % 3](n)]
        lines += group
        size += sum(len(line) + 2 for line in group)
    return write_lines(site, number, lines)


def precedence_message(site, number, count):
    path = os.path.join(site.exchange, "M%d.M$" % number)
    with open(path, "wb") as f:
        f.write(b"DE STATION NR 1\r\n" + b"PP 000\r\n" * count)
    return path


def flag_run(site, number, env=None):
    clear(site.traffic)
    r = kb.run([kb.program("flag"), str(number)], site.root, env or site.env())
    if r.status != 0:
        sys.exit("flag %d failed (status %s)" % (number, r.status))
    return r


def median(values):
    return statistics.median(values)


def flag_bench(site):
    megabytes = 6 if QUICK else 60
    lines = 500000 if QUICK else 5000000
    plain = kb.kelmor_message(site, 2, megabytes)
    tenth = kb.kelmor_message(site, 1, megabytes / 10)
    special = special_message(site, 3, megabytes * 68 / 60)
    precedence = precedence_message(site, 4, lines)
    small = kb.kelmor_message(site, 5, 0.002)
    silent_conf = os.path.join(site.root, "no-sound.conf")
    with open(silent_conf, "w") as f:
        f.write("")  # names no device: the speaker opens none
    silent = dict(site.env(), ALSA_CONFIG_PATH=silent_conf)

    cpu = {name: [] for name in ("plain", "cat plain", "special", "cat special", "precedence")}
    peak = 0
    for _ in range(RUNS):
        r = flag_run(site, 2)
        cpu["plain"].append(r.cpu)
        peak = max(peak, r.maxrss_kib)
        cpu["cat plain"].append(cat_cpu(plain, site.traffic))
        cpu["special"].append(flag_run(site, 3).cpu)
        cpu["cat special"].append(cat_cpu(special, site.traffic))
        cpu["precedence"].append(flag_run(site, 4).cpu)
    sound, no_sound = [], []
    for _ in range(SMALL_RUNS):
        sound.append(flag_run(site, 5).cpu)
        no_sound.append(flag_run(site, 5, silent).cpu)

    for name, path, goal in (("plain", plain, 2.5), ("special", special, 4)):
        flag_cpu, cat = median(cpu[name]), median(cpu["cat " + name])
        ratio = flag_cpu / cat
        shape = "" if name == "plain" else ", every 4th line DE/NR, blank or NNNN"
        kb.figure("flag %.0f MB message%s: CPU vs cat" % (os.path.getsize(path) / 1e6, shape),
                  flag_cpu * 1e3, "ms", "<= %g x cat" % goal, ratio <= goal,
                  "%.2f x cat (%.1f ms), median of %d" % (ratio, cat * 1e3, RUNS))
    awk = min(kb.run_plain(["/usr/bin/awk", "{ print }", plain], site.traffic,
                           os.path.join(site.traffic, "awk-copy"))[0] for _ in range(2))
    kb.figure("(reference) awk line-by-line copy", awk * 1e3, "ms", "-", None,
              "%.2f x cat" % (awk / median(cpu["cat plain"])))

    per_line = (median(cpu["precedence"]) - median(sound)) / lines * 1e9
    kb.figure("flag %d lines \"PP 000\": CPU per line" % lines, per_line, "ns", "<= 30 ns",
              per_line <= 30, "%.2f x goal (%.1f ms whole run)" % (per_line / 30,
                                                                  median(cpu["precedence"]) * 1e3))
    difference = (median(sound) - median(no_sound)) * 1e3
    kb.figure("flag 2 KB message: CPU, sound vs none", median(sound) * 1e3, "ms",
              "within 1 ms", abs(difference) <= 1,
              "%.1f ms without a device (%+.2f ms), median of %d" % (median(no_sound) * 1e3,
                                                                      difference, SMALL_RUNS))
    tenth_peak = flag_run(site, 1).maxrss_kib
    kb.figure("flag %.0f MB message: peak memory" % megabytes, peak / MIB, "MiB", "<= 8 MiB",
              peak <= 8 * MIB, "%.2f x at a tenth the size (%.1f MiB)" % (peak / tenth_peak,
                                                                          tenth_peak / MIB))
    clear(site.traffic)
    clear(site.exchange)


def kvt_run(site, name):
    r = kb.run([kb.program("kvt"), name], site.root, site.env())
    if r.status != 0:
        sys.exit("kvt %s failed (status %s)" % (name, r.status))
    clear(site.exchange)
    return r


def kvt_bench(site):
    lines = 100000 if QUICK else 1000000
    kb.traffic_file(site, "&KE1", lines // 10)
    path = kb.traffic_file(site, "&KE2", lines)
    tenth = kvt_run(site, "&KE1")
    runs, cats = [], []
    for _ in range(RUNS):
        runs.append(kvt_run(site, "&KE2"))
        cats.append(cat_cpu(path, site.exchange))
    cpu, cat = median(r.cpu for r in runs), median(cats)
    ratio = cpu / cat
    kb.figure("kvt %d lines: CPU vs cat" % lines, cpu * 1e3, "ms", "<= 2.5 x cat", ratio <= 2.5,
              "%.2f x cat (%.1f ms), median of %d" % (ratio, cat * 1e3, RUNS))
    sent = max(r.bytes_total() for r in runs)
    kb.figure("kvt %d lines: bytes to the terminal" % lines, sent, "B", "<= 64 KiB",
              sent <= 65536, "%.3f x goal" % (sent / 65536))
    peak = max(r.maxrss_kib for r in runs)
    kb.figure("kvt %d lines: peak memory" % lines, peak / MIB, "MiB", "<= 8 MiB",
              peak <= 8 * MIB,
              "%.2f x at a tenth the size (%.1f MiB)" % (peak / tenth.maxrss_kib,
                                                      tenth.maxrss_kib / MIB))
    clear(site.traffic)
    clear(site.exchange)


def main():
    which = [a for a in sys.argv[1:] if not a.startswith("--")] or ["flag", "kvt"]
    with kb.Site() as site:
        if "flag" in which:
            kb.heading("flag throughput (%s)" % kb.audio_note())
            flag_bench(site)
        if "kvt" in which:
            kb.heading("kvt throughput (%s)" % kb.audio_note())
            kvt_bench(site)


if __name__ == "__main__":
    main()
