#!/usr/bin/env python3
"""Swaps a directory at the first moment that a run lists it after writing into it.

    swap_on_listing.py DIR

Watches DIR (inotify) and prints "ready". Once a temporary file (a name ending in
.being-written) has been written to there, the next open of DIR itself (a listing) is
answered by renaming DIR to DIR.old and making a new, empty DIR with the same mode;
then prints "swapped" and ends. Ends with 1 after twenty seconds without it.
"""
import ctypes
import os
import select
import struct
import sys

IN_MODIFY, IN_OPEN, IN_ISDIR = 0x2, 0x20, 0x40000000


def main():
    directory = sys.argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, directory.encode(),
                                        IN_OPEN | IN_MODIFY) < 0:
        sys.exit("cannot watch " + directory)
    print("ready", flush=True)
    written = False
    while True:
        ready, _, _ = select.select([fd], [], [], 20)
        if not ready:
            sys.exit(1)
        data = os.read(fd, 65536)
        at = 0
        while at < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
            at += 16 + length
            if mask & IN_MODIFY and name.endswith(".being-written"):
                written = True
            elif written and mask & IN_OPEN and mask & IN_ISDIR and not name:
                mode = os.stat(directory).st_mode & 0o7777
                os.rename(directory, directory + ".old")
                os.mkdir(directory)
                os.chmod(directory, mode)
                print("swapped", flush=True)
                return


main()
