#!/usr/bin/env python3
"""The programs on big files: CPU time (user + sys) against cat of the same file into
the same directory, measured in the same run; peak memory (max RSS) on the big file and
on one a tenth of its size; for kvt, the bytes written to the terminal.

    bench/throughput_bench.py [flag|kvt]... [--quick] [--rows]

flag moves a generated 60 MB message without precedence lines (so no alarm sounds);
kvt transfers a generated 1,000,000-line Routine traffic file. Both run on an 80x25
pseudo-terminal; their closing 3 s wait is in their CPU time (it costs little) but
not in cat's. --quick uses files a tenth of the size.
"""

import os
import sys

import kelbench as kb

QUICK = "--quick" in sys.argv
MIB = 1024


def cat_cpu(path, directory):
    """cat's CPU time for the file into the directory: the best of three."""
    copy = os.path.join(directory, "cat-copy")
    best = min(kb.run_plain(["/bin/cat", path], directory, copy)[0] for _ in range(3))
    os.remove(copy)
    return best


def clear(directory, keep=()):
    for f in os.listdir(directory):
        if f not in keep:
            os.remove(os.path.join(directory, f))


def flag_bench(site):
    megabytes = 6 if QUICK else 60
    runs = {}
    for number, size in ((1, megabytes / 10), (2, megabytes)):
        path = kb.kelmor_message(site, number, size)
        clear(site.traffic)
        r = kb.run([kb.program("flag"), str(number)], site.root, site.env())
        if r.status != 0:
            sys.exit("flag %d failed (status %s)" % (number, r.status))
        runs[number] = (r, path)
    r, path = runs[2]
    megabytes = os.path.getsize(path) / 1e6
    cat = cat_cpu(path, site.traffic)
    ratio = r.cpu / cat
    kb.figure("flag %.0f MB message: CPU vs cat" % megabytes, r.cpu * 1e3, "ms", "<= 3 x cat",
              ratio <= 3, "%.2f x cat (%.1f ms)" % (ratio, cat * 1e3))
    awk = min(kb.run_plain(["/usr/bin/awk", "{ print }", path], site.traffic,
                           os.path.join(site.traffic, "awk-copy"))[0] for _ in range(2))
    kb.figure("(reference) awk line-by-line copy", awk * 1e3, "ms", "-", None,
              "%.2f x cat" % (awk / cat))
    small = runs[1][0]
    kb.figure("flag %.0f MB message: peak memory" % megabytes, r.maxrss_kib / MIB, "MiB",
              "<= 16 MiB", r.maxrss_kib <= 16 * MIB,
              "%.2f x at a tenth the size (%.1f MiB)" % (r.maxrss_kib / small.maxrss_kib,
                                                      small.maxrss_kib / MIB))
    clear(site.traffic)
    clear(site.exchange)


def kvt_bench(site):
    lines = 100000 if QUICK else 1000000
    runs = {}
    for name, count in (("&KE1", lines // 10), ("&KE2", lines)):
        path = kb.traffic_file(site, name, count)
        r = kb.run([kb.program("kvt"), name], site.root, site.env())
        if r.status != 0:
            sys.exit("kvt %s failed (status %s)" % (name, r.status))
        runs[name] = (r, path)
        clear(site.exchange)
    r, path = runs["&KE2"]
    cat = cat_cpu(path, site.exchange)
    ratio = r.cpu / cat
    kb.figure("kvt %d lines: CPU vs cat" % lines, r.cpu * 1e3, "ms", "<= 4 x cat", ratio <= 4,
              "%.2f x cat (%.1f ms)" % (ratio, cat * 1e3))
    sent = r.bytes_total()
    kb.figure("kvt %d lines: bytes to the terminal" % lines, sent, "B", "<= 64 KiB",
              sent <= 65536, "%.3f x goal" % (sent / 65536))
    small = runs["&KE1"][0]
    kb.figure("kvt %d lines: peak memory" % lines, r.maxrss_kib / MIB, "MiB", "<= 16 MiB",
              r.maxrss_kib <= 16 * MIB,
              "%.2f x at a tenth the size (%.1f MiB)" % (r.maxrss_kib / small.maxrss_kib,
                                                      small.maxrss_kib / MIB))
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
