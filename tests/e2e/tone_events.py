#!/usr/bin/env python3
"""Runs a command with its tones going to a pty that stands for the kernel's PC speaker
device, and prints the tone events it wrote. The pty answers as a tone device through
fake_tone_device.so, preloaded from the command's directory.

    tone_events.py [--signal NAME] [--stdout FILE] [--stderr FILE] -- COMMAND...

FLAG_KVT_SOUND names the pty's slave for the command; its standard input is /dev/null and its
standard output is thrown away unless --stdout names a file for it. With --signal the command gets that signal as soon as
its first tone sounds. Prints one line an event, "event AT ARRIVED HZ" (AT: the moment
of the timeline the event stands for, from its time field; ARRIVED: when it was read;
both in seconds from the first event's AT), then "exit CODE" (128 + N after signal N).
"""

import argparse
import os
import select
import signal
import struct
import subprocess
import sys
import time
import tty

EVENT = struct.Struct("qqHHi")  # struct input_event on a 64-bit machine
EV_SND, SND_TONE = 0x12, 0x02


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--signal")
    parser.add_argument("--stdout")
    parser.add_argument("--stderr")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    master, slave = os.openpty()
    tty.setraw(slave)  # the events' bytes as they are written
    device = os.ttyname(slave)
    library = os.path.join(os.path.dirname(os.path.abspath(args.command[0])), "fake_tone_device.so")
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = dict(os.environ, FLAG_KVT_SOUND=device, KEL_FAKE_TONE_DEVICE=device, LD_PRELOAD=library,
               ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
    out = open(args.stdout, "wb") if args.stdout else subprocess.DEVNULL
    err = open(args.stderr, "wb") if args.stderr else subprocess.DEVNULL
    proc = subprocess.Popen(args.command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    reader = master
    events, pending, signalled = [], b"", False
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([reader], [], [], 0.05)
        data = os.read(reader, 4096) if ready else b""
        if not data:
            # Nothing more written: the end once the command is over.
            if proc.poll() is not None:
                break
        else:
            now = time.monotonic()
            pending += data
            while len(pending) >= EVENT.size:
                sec, usec, kind, code, value = EVENT.unpack(pending[:EVENT.size])
                pending = pending[EVENT.size:]
                if (kind, code) != (EV_SND, SND_TONE):
                    print("bad event type %d code %d" % (kind, code))
                    continue
                events.append((sec + usec / 1e6, now, value))
                if args.signal and value and not signalled:
                    proc.send_signal(getattr(signal, "SIG" + args.signal))
                    signalled = True
    if proc.poll() is None:
        proc.kill()
    code = proc.wait()
    os.close(slave)
    os.close(master)
    origin = events[0][0] if events else 0.0
    for at, arrived, hz in events:
        print("event %.6f %.6f %d" % (at - origin, arrived - origin, hz))
    print("exit %d" % (128 - code if code < 0 else code))


if __name__ == "__main__":
    main()
