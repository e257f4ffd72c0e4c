#!/usr/bin/env python3
"""Runs a program and says how it ended, for the end-to-end tests of signals.

    end_status.py PIDFILE STATUSFILE [--core] PROGRAM ARGS...

The program's pid goes into PIDFILE as soon as it runs; when it has ended, STATUSFILE
holds "exit N" or "signal N core C" (C is 1 when it dumped core). The exit code is the
shell's: N, or 128 + the signal's number. --core lets the program dump core.
"""
import os
import resource
import sys


def main():
    pid_file, status_file, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    core = args[:1] == ["--core"]
    if core:
        args = args[1:]
    child = os.fork()
    if child == 0:
        if core:
            resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        with open(pid_file + ".tmp", "w") as f:
            f.write(f"{os.getpid()}\n")
        os.rename(pid_file + ".tmp", pid_file)
        os.execv(args[0], args)
    _, status = os.waitpid(child, 0)
    if os.WIFSIGNALED(status):
        text = f"signal {os.WTERMSIG(status)} core {int(os.WCOREDUMP(status))}"
        code = 128 + os.WTERMSIG(status)
    else:
        text = f"exit {os.WEXITSTATUS(status)}"
        code = os.WEXITSTATUS(status)
    with open(status_file, "w") as f:
        f.write(text + "\n")
    sys.exit(code)


main()
