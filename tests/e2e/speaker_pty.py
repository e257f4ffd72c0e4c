#!/usr/bin/env python3
"""Runs a command with its standard output on a terminal of its own (a pty of 80x25,
TERM=xterm), standard input /dev/null and standard error into a file, and prints what
the terminal got: its text lines as "line TEXT" (escape sequences dropped) with each BEL
byte as a line "BEL" where it came, then "bells N", "nuls N" (the NUL bytes it got) and
"exit CODE". FLAG_KVT_SOUND=PTY names the terminal itself as the sound device.

    speaker_pty.py STDERR-FILE COMMAND...
"""

import fcntl
import os
import re
import struct
import subprocess
import sys
import termios


def main():
    err_path, command = sys.argv[1], sys.argv[2:]
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm")
    if env.get("FLAG_KVT_SOUND") == "PTY":
        env["FLAG_KVT_SOUND"] = os.ttyname(slave)
    with open(err_path, "wb") as err, open(os.devnull, "rb") as null:
        proc = subprocess.Popen(command, stdin=null, stdout=slave, stderr=err, env=env)
    os.close(slave)
    data = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the last writer closed the terminal
            break
        if not chunk:
            break
        data += chunk
    code = proc.wait()
    os.close(master)
    text = re.sub(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-B]|\x1b[=>78]", b"", data)
    for piece in re.split(rb"(\x07|\r?\n)", text):
        if piece == b"\x07":
            print("BEL")
        elif piece.strip(b"\r\n"):
            print("line " + piece.decode("utf-8", "replace").strip())
    print("bells %d" % data.count(b"\x07"))
    print("nuls %d" % data.count(b"\x00"))
    print("exit %d" % (128 - code if code < 0 else code))


if __name__ == "__main__":
    main()
