#!/usr/bin/env python3
"""What the files of a message's road should hold, worked out from the rules of the
files alone, so that the road test can compare the programs' files byte for byte.

  road_expect.py traffic MESSAGE        the traffic file flag writes from MESSAGE
  road_expect.py refiled TRAFFIC        TRAFFIC without its refile marker lines
  road_expect.py transfer NAME TRAFFIC  the transfer file kvt writes for NAME
  road_expect.py header NAME TRAFFIC    its summary header alone

Every file is read as lines that end with CR LF; the result goes to standard output.
"""
import sys


def lines_of(path):
    data = open(path, "rb").read()
    if data and not data.endswith(b"\r\n"):
        sys.exit("%s: the last line has no CR LF" % path)
    lines = data.split(b"\r\n")[:-1]
    if any(b"\r" in line or b"\n" in line for line in lines):
        sys.exit("%s: a lone CR or LF" % path)
    return lines


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


def traffic(message):
    """From the first DE line on, a marker above it and above each later DE line that
    holds " NR ", no blank lines, four empty lines before each end line."""
    lines = lines_of(message)
    first = next(i for i, line in enumerate(lines) if line.startswith(b"DE "))
    out = [b"*** ", lines[first]]
    for line in lines[first + 1:]:
        if line.startswith(b"DE ") and b" NR " in line:
            out.append(b"*** ")
        if line.lstrip(b" ") == b"":
            continue
        if line.startswith(b"NNNN"):
            out += [b""] * 4
        out.append(line)
    return out


def refiled(path):
    return [line for line in lines_of(path) if not line.startswith(b"***")]


def header(name, lines):
    """ATS, the name without its first character, TFC and the counts of the precedence
    lines by kvt's test (a pair, then a digit in column 4), Flash first, Routine last."""
    counts = {"ZZ": 0, "OO": 0, "PP": 0, "R": 0}
    for line in lines:
        if len(line) < 4 or not (0x30 <= line[3] <= 0x39):
            continue
        pair = line[:2]
        for key, pairs in (("R", (b"R ", b"RR")), ("PP", (b"P ", b"PP")),
                           ("OO", (b"O ", b"OO")), ("ZZ", (b"Z ", b"ZZ"))):
            if pair in pairs:
                counts[key] += 1
                break
    parts = ["%d %s" % (n, key) for key, n in counts.items() if n > 0]
    text = "ATS %s TFC (%s)" % (name[1:], ", ".join(parts))
    keo = text.find("KEO")
    if keo >= 0:
        text = text[:keo + 3] + " " + text[keo + 3:]
    return text.encode("latin-1")


def main(argv):
    out = sys.stdout.buffer
    if len(argv) == 2 and argv[0] == "traffic":
        out.write(crlf(traffic(argv[1])))
    elif len(argv) == 2 and argv[0] == "refiled":
        out.write(crlf(refiled(argv[1])))
    elif len(argv) == 3 and argv[0] in ("transfer", "header"):
        lines = lines_of(argv[2])
        head = header(argv[1], lines)
        out.write(crlf([head, b""] + lines) if argv[0] == "transfer" else head + b"\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
