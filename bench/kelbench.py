"""What the benchmarks share: a scratch installation, the programs run on a
pseudo-terminal with their bytes counted and timed, their CPU time and peak memory
taken from wait4, generated input files, and the table of figures.

A figure is printed as one row: its name, the value, the baseline it is measured
against and the ratio, and the goal with whether it is met. With --rows the rows are
also printed as tab-separated lines starting with "ROW", for bench/run to collect.
"""

import fcntl
import os
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def bin_dir():
    """The folder of the built programs: KEL_BIN_DIR, else build-bench/bin, else build/bin."""
    if os.environ.get("KEL_BIN_DIR"):
        return os.environ["KEL_BIN_DIR"]
    for name in ("build-bench", "build"):
        path = os.path.join(ROOT, name, "bin")
        if os.path.exists(os.path.join(path, "flag")):
            return path
    sys.exit("no built programs: build with scripts/build build-bench -DCMAKE_BUILD_TYPE=Release"
             " or set KEL_BIN_DIR")


def program(name):
    path = os.path.join(bin_dir(), name)
    if not os.access(path, os.X_OK):
        sys.exit("%s not built (%s)" % (name, path))
    return path


# ------------------------------------------------------------------ figures

ROWS = "--rows" in sys.argv


def figure(name, value, unit, goal_text, met, baseline=None):
    """One row of the table. value is shown with its unit; baseline is a short text (the
    ratio against a baseline, or the value against the goal)."""
    mark = "met" if met else ("MISSED" if met is not None else "-")
    shown = value if isinstance(value, str) else ("%.4g %s" % (value, unit)).strip()
    print("  %-46s %-16s %-30s goal %-14s %s" % (name, shown, baseline or "", goal_text, mark))
    if ROWS:
        print("ROW\t%s\t%s\t%s\t%s\t%s" % (name, shown, baseline or "", goal_text, mark))
    sys.stdout.flush()


def heading(text):
    print(text)
    sys.stdout.flush()


# ------------------------------------------------------------------ the scratch site

class Site:
    """A scratch installation: FLG.PRM with a traffic and an exchange directory, and
    an ALSA configuration whose default device plays into the null device (a device
    that takes the stream as a sound card would, without a sound)."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kel-bench-", dir="/tmp")
        self.traffic = os.path.join(self.root, "TRAFFIC")
        self.exchange = os.path.join(self.root, "EXCHANGE")
        os.mkdir(self.traffic)
        os.mkdir(self.exchange)
        with open(os.path.join(self.root, "FLG.PRM"), "wb") as f:
            f.write(b"C:\\TRENDAL\r\nC:TRAFFIC\r\nC:EXCHANGE\r\n")
        self.alsa_conf = os.path.join(self.root, "asound.conf")
        with open(self.alsa_conf, "w") as f:
            f.write("pcm.!default { type null }\n")

    def env(self):
        env = dict(os.environ)
        # The default device, in an ssh session too (the bell would take its place).
        for name in ("SSH_CONNECTION", "SSH_TTY"):
            env.pop(name, None)
        # KEL_BENCH_AUDIO=system leaves the machine's own ALSA set-up in place.
        if os.environ.get("KEL_BENCH_AUDIO", "null") != "system":
            env["ALSA_CONFIG_PATH"] = self.alsa_conf
        env["TERM"] = "xterm"
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def audio_note():
    if os.environ.get("KEL_BENCH_AUDIO", "null") == "system":
        return "audio: the machine's own ALSA default device"
    return "audio: ALSA default device = the null device (the speaker thread runs)"


# ------------------------------------------------------------------ running a program

class Run:
    """What one run gave: chunks of terminal output as (seconds since the start,
    byte count), the exit status, the child's CPU time and peak memory."""

    def __init__(self):
        self.start = 0.0
        self.chunks = []
        self.events = {}      # name -> seconds since the start (keys sent, signals)
        self.exit_time = None
        self.status = None
        self.user = self.sys = 0.0
        self.maxrss_kib = 0
        self.output = bytearray()

    @property
    def cpu(self):
        return self.user + self.sys

    @property
    def wall(self):
        return self.exit_time

    def bytes_total(self):
        return sum(n for _, n in self.chunks)

    def bytes_between(self, t0, t1):
        return sum(n for t, n in self.chunks if t0 <= t < t1)

    def first_byte(self, after=0.0):
        for t, _ in self.chunks:
            if t >= after:
                return t
        return None


def due(when, pid, now):
    return when(pid, now) if callable(when) else when <= now


def program_pid(pid):
    """The program itself: the child of rusage_run when it was started through it."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = f.read().split()
        if children:
            return int(children[0])
    except OSError:
        pass
    return pid


def rchar(pid):
    """The bytes the program has read so far (all its read calls)."""
    pid = program_pid(pid)
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(argv, cwd, env, stdin="pty", actions=(), timeout=600, keep_output=False, measure=True):
    """Runs argv with standard output (and error) on a fresh 80x25 pseudo-terminal and
    standard input on the same terminal ("pty") or /dev/null ("null"). actions are
    (seconds after the start, name, what) with what a bytes key to type or a signal
    number to send; the moment may instead be a function of (pid, seconds since the
    start) that says when the action is due. Returns a Run.

    With measure (the default) the program is started through rusage_run, so that its
    CPU time and peak memory are its own: a program spawned straight from this script
    would count the script's memory as its peak. Signals go to the process group, so
    they reach the program itself."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    null = os.open(os.devnull, os.O_RDONLY)
    in_fd = slave if stdin == "pty" else null
    file_actions = [
        (os.POSIX_SPAWN_DUP2, in_fd, 0),
        (os.POSIX_SPAWN_DUP2, slave, 1),
        (os.POSIX_SPAWN_DUP2, slave, 2),
        (os.POSIX_SPAWN_CLOSE, master),
    ]
    result = Run()
    pending = list(actions)
    usage_file = None
    if measure:
        fd, usage_file = tempfile.mkstemp(prefix="kel-bench-usage-", dir="/tmp")
        os.close(fd)
        argv = [program("rusage_run"), usage_file] + list(argv)
    saved = os.getcwd()
    os.chdir(cwd)
    try:
        result.start = time.monotonic()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=file_actions, setpgroup=0)
    finally:
        os.chdir(saved)
    os.close(slave)
    os.close(null)
    exited = False
    try:
        while True:
            now = time.monotonic() - result.start
            while pending and due(pending[0][0], pid, now):
                _, name, what = pending.pop(0)
                result.events[name] = time.monotonic() - result.start
                if isinstance(what, bytes):
                    os.write(master, what)
                else:
                    os.killpg(pid, what)
            if now > timeout:
                os.killpg(pid, signal.SIGKILL)
            wait = 0.05
            if pending:
                wait = 0.005 if callable(pending[0][0]) else max(0.0, min(0.05, pending[0][0] - now))
            ready, _, _ = select.select([master], [], [], wait)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if data:
                    result.chunks.append((time.monotonic() - result.start, len(data)))
                    if keep_output:
                        result.output += data
                    continue
                if exited:
                    break
            if not exited:
                got, status, usage = os.wait4(pid, os.WNOHANG)
                if got == pid:
                    exited = True
                    result.exit_time = time.monotonic() - result.start
                    result.status = os.waitstatus_to_exitcode(status)
                    result.user, result.sys = usage.ru_utime, usage.ru_stime
                    result.maxrss_kib = usage.ru_maxrss
                    if not pending:
                        # Drain what is left, then stop.
                        while select.select([master], [], [], 0.05)[0]:
                            try:
                                data = os.read(master, 65536)
                            except OSError:
                                break
                            if not data:
                                break
                            result.chunks.append((time.monotonic() - result.start, len(data)))
                            if keep_output:
                                result.output += data
                        break
    finally:
        os.close(master)
        if not exited:
            try:
                os.killpg(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except OSError:
                pass
        if usage_file:
            with open(usage_file) as f:
                words = f.read().split()
            os.remove(usage_file)
            if len(words) == 6:
                result.user, result.sys = float(words[1]), float(words[3])
                result.maxrss_kib = int(words[5])
    return result


def run_plain(argv, cwd, stdout_path, stdin_path=os.devnull):
    """Runs argv with standard output into a file; returns (cpu seconds, maxrss KiB, wall)."""
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout:
        start = time.monotonic()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, fin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, fout.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % argv)
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, wall


# ------------------------------------------------------------------ input files

def kelmor_message(site, number, megabytes):
    """A message file M<number>.M$ of about this many megabytes without precedence lines,
    made by the message source stand-in."""
    text_lines = 95
    per_message = 2440  # bytes of one generated message with 95 text lines
    messages = max(1, int(megabytes * 1e6 / per_message))
    argv = [program("kelmor-send"), "--exchange", site.exchange, "--precedences", "-",
            "--messages", str(messages), "--text-lines", str(text_lines),
            "--blank-lines", "1", "--force", str(number)]
    with open(os.devnull, "wb") as quiet:
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, quiet.fileno(), 1)])
        _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("kelmor-send failed")
    return os.path.join(site.exchange, "M%d.M$" % number)


def traffic_file(site, name, lines, precedences=("RR",)):
    """A refiled traffic file of exactly this many lines, as flag writes a message and
    TRENDAL leaves it: a DE line, a precedence line, text lines, four empty lines and the
    end line, message after message; precedences give the first messages' precedence
    lines in order, and the last of them goes on for every later message."""
    path = os.path.join(site.traffic, name)
    text_lines = 20
    out = []
    written = 0
    message = 0
    while written < lines:
        message += 1
        pair = precedences[min(message, len(precedences)) - 1]
        block = [b"DE KELMOR NR %d" % message, b"%s %03d" % (pair.encode(), message % 1000)]
        block += [b"TEXT %d OF MESSAGE %d: ZNR UUUUU 221530Z DEC 26 FM KELMOR TO ALL" % (i + 1, message)
                  for i in range(text_lines)]
        block += [b""] * 4 + [b"NNNN"]
        block = block[:lines - written]
        written += len(block)
        out.append(b"\r\n".join(block) + b"\r\n")
    with open(path, "wb") as f:
        f.write(b"".join(out))
    return path


def quantile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]
