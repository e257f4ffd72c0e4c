#!/usr/bin/env python3
"""The Windows build under Wine beside the Linux build, in the same run: start to the
first frame, and the CPU over a 10 s key wait, each on an 80x25 pseudo-terminal.

    bench/wine_bench.py [--quick] [--rows]

Under Wine the absolute times mean little (Wine's own start-up, its console in a Unix
terminal); the figures say how far the Windows build is from the Linux one. The
Windows programs are taken from KEL_WINDOWS_BIN_DIR, else build-windows/bin, and run
in the Windows build's own prefix (build-windows/wine), with one wineserver kept
running for the whole benchmark so that no run pays for starting it. The CPU under
Wine is the program's own and the wineserver's over the same wait.
"""

import os
import subprocess
import sys

import kelbench as kb

QUICK = "--quick" in sys.argv
WINDOWS_BIN = os.environ.get("KEL_WINDOWS_BIN_DIR", os.path.join(kb.ROOT, "build-windows", "bin"))
PREFIX = os.path.join(os.path.dirname(WINDOWS_BIN), "wine")
WINE_RUN = os.path.join(kb.ROOT, "scripts", "wine-run")


def wine_argv(name, *arguments):
    path = os.path.join(WINDOWS_BIN, name)
    if not os.path.exists(path):
        sys.exit("%s not built (%s): scripts/build-windows" % (name, path))
    return [WINE_RUN, PREFIX, path] + list(arguments)


def wine_env(site):
    env = site.env()
    env["WINEPREFIX"] = PREFIX
    env["WINEDEBUG"] = "-all"
    return env


class WineServer:
    """One wineserver for the prefix, kept running, whose CPU time can be read."""

    def __enter__(self):
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all")
        # The prefix is made first (a run of a program does that), then any server of
        # the prefix is stopped and one of the benchmark's own started.
        subprocess.run([WINE_RUN, PREFIX, "cmd", "/c", "exit"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
        self.process = subprocess.Popen(["wineserver", "-f", "-p"], env=env)
        self.env = env
        return self

    def cpu(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        self.process.wait(timeout=10)


def first_frames(argv, site, env, runs):
    firsts = []
    for _ in range(runs):
        r = kb.run(argv, site.root, env, actions=[(2.0, "key", b" ")], measure=False)
        firsts.append(r.first_byte() * 1e3)
    return kb.quantile(firsts, 0.5), max(firsts)


def wait_cpu(argv, site, env, server=None):
    """The CPU of a long key wait less that of a short one, over their difference in
    wall time, in per cent."""
    long_wait = 4.0 if QUICK else 10.0
    begin = 2.0  # the panel and its chime are over by then, under Wine too
    before = server.cpu() if server else 0
    longer = kb.run(argv, site.root, env, actions=[(begin + long_wait, "key", b" ")])
    middle = server.cpu() if server else 0
    shorter = kb.run(argv, site.root, env, actions=[(begin, "key", b" ")])
    after = server.cpu() if server else 0
    cpu = (longer.cpu + (middle - before)) - (shorter.cpu + (after - middle))
    wall = longer.events["key"] - shorter.events["key"]
    return 100 * cpu / wall, wall


def main():
    kb.heading("Windows build under Wine beside the Linux build (%s)" % kb.audio_note())
    runs = 5 if QUICK else 20
    with kb.Site() as site, WineServer() as server:
        linux = [kb.program("flag")]
        windows = wine_argv("flag.exe")
        env = wine_env(site)
        l_median, l_worst = first_frames(linux, site, site.env(), runs)
        w_median, w_worst = first_frames(windows, site, env, runs)
        kb.figure("start to first frame, Linux, median of %d" % runs, l_median, "ms", "(Linux)",
                  None, "worst %.2f ms" % l_worst)
        kb.figure("start to first frame, Wine, median of %d" % runs, w_median, "ms", "(Wine)",
                  None, "%.1f x Linux; worst %.1f ms" % (w_median / l_median, w_worst))
        l_share, wall = wait_cpu(linux, site, site.env())
        w_share, _ = wait_cpu(windows, site, env, server)
        kb.figure("CPU over a %g s waitForKey, Linux" % wall, l_share, "% of wall", "<= 0.5 %",
                  l_share <= 0.5)
        kb.figure("CPU over a %g s waitForKey, Wine" % wall, w_share, "% of wall", "(Wine)",
                  None, "%.1f x Linux (%+.2f points)" % (w_share / l_share, w_share - l_share))


if __name__ == "__main__":
    main()
