#!/usr/bin/env python3
"""The CPU time of the alarms and the waits, as a share of the wall time they take.

    bench/alarm_bench.py [--quick] [--rows]

A whole Flash alarm: flag on a message with one Flash precedence line, less flag on
the same message without it (the banner, the tone cycles until the time-out, and the
one-second wait that follows the alarm). The same for kvt's form: kvt on a traffic
file holding one Flash message, less the same file with Routine only. A 3 s
waitSecondsOrKey: a kvt run over a short Routine file, which is that wait and next to
nothing else (its whole run is counted, so the figure is an upper bound).
The tone timing itself is measured by bench/speaker_timing.sh. --quick changes
nothing: the alarms and waits take the time they take.
"""

import os

import kelbench as kb


def flag_run(site, number):
    for f in os.listdir(site.traffic):
        os.remove(os.path.join(site.traffic, f))
    r = kb.run([kb.program("flag"), str(number)], site.root, site.env())
    if r.status != 0:
        raise SystemExit("flag %d failed (status %s)" % (number, r.status))
    return r


def kvt_run(site, name):
    r = kb.run([kb.program("kvt"), name], site.root, site.env())
    if r.status != 0:
        raise SystemExit("kvt %s failed (status %s)" % (name, r.status))
    for f in os.listdir(site.exchange):
        if f.endswith(".R"):
            os.remove(os.path.join(site.exchange, f))
    return r


def share(name, with_alarm, without):
    cpu = with_alarm.cpu - without.cpu
    wall = with_alarm.wall - without.wall
    pct = 100 * cpu / wall
    kb.figure(name, pct, "% of wall", "<= 1 %", pct <= 1,
              "%.2f x goal (%.1f ms CPU / %.2f s)" % (pct, cpu * 1e3, wall))


def main():
    kb.heading("alarms and waits (%s)" % kb.audio_note())
    with kb.Site() as site:
        send = kb.program("kelmor-send")
        for number, pairs in ((1, "ZZ"), (2, "-")):
            argv = [send, "--exchange", site.exchange, "--precedences", pairs, "--messages", "1",
                    "--force", str(number)]
            with open(os.devnull, "wb") as quiet:
                pid = os.posix_spawn(argv[0], argv, os.environ,
                                     file_actions=[(os.POSIX_SPAWN_DUP2, quiet.fileno(), 1)])
                os.waitpid(pid, 0)
        share("CPU over a Flash alarm (flag)", flag_run(site, 1), flag_run(site, 2))

        kb.traffic_file(site, "&KE1", 40, precedences=("ZZ", "RR"))
        kb.traffic_file(site, "&KE2", 40, precedences=("RR",))
        share("CPU over a Flash alarm (kvt)", kvt_run(site, "&KE1"), kvt_run(site, "&KE2"))

        r = kvt_run(site, "&KE2")
        pct = 100 * r.cpu / r.wall
        kb.figure("CPU over a 3 s waitSecondsOrKey (whole run)", pct, "% of wall", "<= 1 %",
                  pct <= 1, "%.2f x goal (%.1f ms CPU / %.2f s)" % (pct, r.cpu * 1e3, r.wall))


if __name__ == "__main__":
    main()
