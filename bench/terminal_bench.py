#!/usr/bin/env python3
"""The terminal: start to the first frame, bytes of a panel and of a long kvt run
against the bytes that draw the fullest screen of the run once, and the CPU time and
key latency of flag's key wait. The programs run on an 80x25 pseudo-terminal.

    bench/terminal_bench.py [--quick] [--rows]

The bytes that draw a screen once are the program's own: a SIGWINCH makes it forget
what the terminal shows and draw the whole screen again from a cleared terminal.
"""

import os
import signal
import sys

import kelbench as kb

QUICK = "--quick" in sys.argv


def start_to_first_frame(site):
    """flag without its argument, from the spawn to the first byte on the terminal,
    against /bin/echo's first byte on the same kind of terminal."""
    runs = 5 if QUICK else 30
    flag = kb.program("flag")
    firsts, echoes = [], []
    for _ in range(runs):
        r = kb.run([flag], site.root, site.env(), actions=[(0.4, "key", b" ")], measure=False)
        firsts.append(r.first_byte() * 1e3)
        e = kb.run(["/bin/echo", "x"], site.root, site.env(), measure=False)
        echoes.append(e.first_byte() * 1e3)
    median, worst = kb.quantile(firsts, 0.5), max(firsts)
    echo = kb.quantile(echoes, 0.5)
    kb.figure("start to first frame, median of %d" % runs, median, "ms",
              "<= 5 ms", median <= 5, "%.2f x echo (%.2f ms)" % (median / echo, echo))
    kb.figure("start to first frame, worst of %d" % runs, worst, "ms", "(median)", None,
              "%.2f x goal; 90%%: %.2f ms" % (worst / 5, kb.quantile(firsts, 0.9)))


def panel_bytes(site):
    """One full panel (flag's syntax panel on a cleared terminal) up to its key wait,
    against the same screen drawn once."""
    r = kb.run([kb.program("flag")], site.root, site.env(),
               actions=[(1.0, "redraw", signal.SIGWINCH), (1.5, "key", b" ")])
    drawn = r.bytes_between(0, r.events["redraw"])
    once = r.bytes_between(r.events["redraw"], r.events["key"])
    kb.figure("bytes for one full panel", drawn, "B", "<= 2 x once", drawn <= 2 * once,
              "%.2f x drawn once (%d B)" % (drawn / once, once))


def kvt_run_bytes(site, lines):
    """kvt over a traffic file of this many lines with Flash, Immediate and Priority
    traffic: every byte of the run against its fullest screen (the three banners, the
    header, the echo and "PLEASE WAIT...") drawn once during the closing wait."""
    name = "&KE%d" % lines
    path = kb.traffic_file(site, name, lines, precedences=("ZZ", "OO", "PP", "RR"))
    size = os.path.getsize(path)
    state = {}

    def copied(pid, now):
        # Both passes read: the closing wait has begun; redraw a little into it.
        if "at" not in state and kb.rchar(pid) >= 2 * size:
            state["at"] = now
        return "at" in state and now >= state["at"] + 0.5

    r = kb.run([kb.program("kvt"), name], site.root, site.env(),
               actions=[(copied, "redraw", signal.SIGWINCH)])
    if r.status != 0 or "redraw" not in r.events:
        sys.exit("kvt run failed (status %s)" % r.status)
    t = r.events["redraw"]
    once = r.bytes_between(t, t + 0.3)
    total = r.bytes_total() - once
    kb.figure("bytes of a kvt run over %d lines" % lines, total, "B", "<= 2 x once",
              total <= 2 * once, "%.2f x fullest drawn once (%d B)" % (total / once, once))
    os.remove(path)
    for f in os.listdir(site.exchange):
        os.remove(os.path.join(site.exchange, f))


def key_wait(site):
    """flag's syntax panel waits for a key: the CPU time of a long wait less that of a
    short one, over the difference in wall time; and from a key to the next byte on the
    terminal (the wait ends, the screen is cleared and drawn)."""
    flag = kb.program("flag")
    long_wait = 4.0 if QUICK else 10.0
    begin = 0.5  # the panel and its chime are over by then
    longer = kb.run([flag], site.root, site.env(), actions=[(begin + long_wait, "key", b" ")])
    shorter = kb.run([flag], site.root, site.env(), actions=[(begin, "key", b" ")])
    cpu = longer.cpu - shorter.cpu
    wall = longer.events["key"] - shorter.events["key"]
    share = 100 * cpu / wall
    kb.figure("CPU over a %g s waitForKey" % wall, share, "% of wall", "<= 0.05 %",
              share <= 0.05, "%.2f x goal (%.1f ms CPU)" % (share / 0.05, cpu * 1e3))
    latencies = []
    for r in [longer, shorter] + [kb.run([flag], site.root, site.env(),
                                         actions=[(begin, "key", b" ")])
                                  for _ in range(3 if QUICK else 10)]:
        key = r.events["key"]
        latencies.append((r.first_byte(after=key) - key) * 1e3)
    worst = max(latencies)
    kb.figure("key press to end of wait, worst of %d" % len(latencies), worst, "ms",
              "<= 10 ms", worst <= 10,
              "%.2f x goal (median %.2f ms)" % (worst / 10, kb.quantile(latencies, 0.5)))


def main():
    kb.heading("terminal (%s)" % kb.audio_note())
    with kb.Site() as site:
        start_to_first_frame(site)
        panel_bytes(site)
        kvt_run_bytes(site, 100000)
        key_wait(site)


if __name__ == "__main__":
    main()
