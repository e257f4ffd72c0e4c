#!/usr/bin/env python3
"""The tmux pane against the screen model, cell by cell.

  pane.py compare MODEL PANE [--rows R] [--cols C] [--cursor] [--console]
  pane.py transcript TRANSCRIPT PANE [--rows R]

MODEL is what model_dump prints; ROWS and COLS are the pane's size (default 80x25,
and the pane must have that size); PANE is a line "cursor ROW COLUMN" (from tmux's
cursor_y and cursor_x, counted from 1) followed by `tmux capture-pane -e -p -N`.
Exit 0 when every cell of the part in view matches, else 1 with the differences.
A pane smaller than the model shows the part around the model's cursor: the rows and
columns from the top-left corner, or those that end at the cursor's when it lies
beyond them.

When the model holds what a terminal of its style shows (model_dump --shown-on), the
glyphs and the line-drawing cells are those, and in monochrome no colour is shown: a
bright foreground is bold, blink is blink (each where the terminal has it); on a
terminal of 8 colours a bright foreground is bold with its base colour.

A blank cell shows only its background, so only the background of a blank is
compared. tmux leaves cells that a clearing erased and nothing wrote since out of
its capture at the end of a row: they count as blanks whose colour it does not say.

--console is for a console that draws the model's cells itself (Wine's, in a Unix
terminal): its default colours stand for light grey on black, and blink is shown in
turn, so that a blinking cell shows either its glyph without blink or a blank.

The transcript form compares a pane that shows plain text (a terminal that cannot
address its cursor) with the transcript: the pane's lines, trailing empty ones
dropped, are its last lines.
"""
import sys
import unicodedata

# PC colour order (black, blue, green, cyan, red, magenta, brown, grey) onto the
# terminal's SGR colour numbers.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def expected(attr, style):
    """fg, bg, blink and bold of a cell's attribute on a terminal of the style."""
    blink = bool(attr & 128) and style["blink"]
    if style["monochrome"]:
        return "39", "49", blink, bool(attr & 8) and style["bold"]
    bg = 40 + ANSI[(attr >> 4) & 7]
    if not style["bright"]:  # 8 colours: bright as bold with the base colour
        return str(30 + ANSI[attr & 7]), str(bg), blink, bool(attr & 8) and style["bold"]
    fg = (90 if attr & 8 else 30) + ANSI[attr & 7]
    return str(fg), str(bg), blink, False


def read_model(path):
    """The cursor, the style and, per row, the cells: (glyph, attr, shown, drawn)."""
    cursor, text, attrs, glyphs, drawn = None, {}, {}, {}, {}
    style = {"monochrome": False, "bold": True, "blink": True, "bright": True}
    for line in open(path, encoding="utf-8").read().split("\n"):
        kind, _, rest = line.partition(" ")
        if kind == "cursor":
            r, c = rest.split()
            cursor = (int(r), int(c))
        elif kind == "style":
            words = rest.split()
            style.update({words[i]: words[i + 1] == "1" for i in range(0, len(words), 2)})
        elif kind in ("text", "attr", "glyph", "drawn"):
            head, _, cells = rest.partition(" ")
            if kind == "attr":
                cells = [int(cells[i:i + 2], 16) for i in range(0, len(cells), 2)]
            {"text": text, "attr": attrs, "glyph": glyphs, "drawn": drawn}[kind][int(head)] = cells
    rows = []
    for r in range(1, 26):
        if r not in text or len(text[r]) != 80 or len(attrs.get(r, [])) != 80:
            sys.exit("model: row %d is missing or not 80 cells" % r)
        shown = glyphs.get(r, text[r])
        lines = drawn.get(r, "0" * 80)
        if len(shown) != 80 or len(lines) != 80:
            sys.exit("model: the shown row %d is not 80 cells" % r)
        rows.append([(text[r][c], attrs[r][c], shown[c], lines[c] == "1") for c in range(80)])
    return cursor, style, rows


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg, self.bg, self.blink, self.bold = "39", "49", False, False

    def sgr(self, params):
        values = [p for p in params.replace(":", ";").split(";")] or ["0"]
        i = 0
        while i < len(values):
            v = int(values[i]) if values[i] else 0
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 22:
                self.bold = False
            elif v == 5 or v == 6:
                self.blink = True
            elif v == 25:
                self.blink = False
            elif 30 <= v <= 37 or 90 <= v <= 97 or v == 39:
                self.fg = str(v)
            elif 40 <= v <= 47 or 100 <= v <= 107 or v == 49:
                self.bg = str(v)
            elif v in (38, 48) and i + 1 < len(values):
                kind = values[i + 1]
                n = 3 if kind == "5" else 5 if kind == "2" else 2
                colour = ";".join(values[i:i + n])
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += n - 1
            i += 1


def read_pane(path):
    """The cursor and, per row, the cells tmux gave: (glyph, fg, bg, blink, bold,
    drawn through the line-drawing set)."""
    lines = open(path, encoding="utf-8", errors="replace").read().split("\n")
    cursor = None
    if lines and lines[0].startswith("cursor "):
        _, r, c = lines.pop(0).split()
        cursor = (int(r), int(c))
    pen = Pen()
    rows = []
    for line in lines:
        cells, i, drawing = [], 0, False
        while i < len(line):
            ch = line[i]
            if ch in "\x0e\x0f":  # tmux marks the line-drawing set with SO and SI
                drawing = ch == "\x0e"
                i += 1
                continue
            if ch == "\x1b":
                j = i + 1
                if j < len(line) and line[j] == "[":
                    k = j + 1
                    while k < len(line) and not ("\x40" <= line[k] <= "\x7e"):
                        k += 1
                    if k < len(line) and line[k] == "m":
                        pen.sgr(line[j + 1:k])
                    i = k + 1
                    continue
                if j < len(line) and line[j] == "]":  # OSC, up to BEL or ST
                    k = j + 1
                    while k < len(line) and line[k] != "\x07" and line[k:k + 2] != "\x1b\\":
                        k += 1
                    i = k + (1 if k < len(line) and line[k] == "\x07" else 2)
                    continue
                i = j + 1
                continue
            cells.append((ch, pen.fg, pen.bg, pen.blink, pen.bold, drawing))
            if unicodedata.east_asian_width(ch) in ("W", "F"):
                cells.append(None)  # the second column of a wide character
            i += 1
        rows.append(cells)
    return cursor, rows


def show(cell):
    glyph, fg, bg, blink, bold, drawn = cell
    return "%r fg %s bg %s%s%s%s" % (glyph, fg, bg, " blink" if blink else "",
                                   " bold" if bold else "", " line-drawing" if drawn else "")


def console_form(cell):
    """A cell as a console shows it: light grey and black as the default colours."""
    glyph, fg, bg = cell[0], cell[1], cell[2]
    return (glyph, "39" if fg == "37" else fg, "49" if bg == "40" else bg) + tuple(cell[3:])


def compare(model_path, pane_path, rows, cols, with_cursor, console=False):
    mcursor, style, model = read_model(model_path)
    pcursor, pane = read_pane(pane_path)
    # The part of the model in view.
    top = max(0, mcursor[0] - min(rows, 25))
    left = max(0, mcursor[1] - min(cols, 80))
    problems = []
    if pane and pane[-1] == []:
        pane.pop()  # the capture's last line end
    if len(pane) != rows:
        problems.append("the pane has %d rows, want %d" % (len(pane), rows))
    for r in range(1, rows + 1):
        prow = pane[r - 1] if r - 1 < len(pane) else []
        if len(prow) > cols:
            problems.append("%d: the pane's row holds %d cells, more than %d" % (r, len(prow), cols))
        # Beyond the model's 80x25 the pane stays blank.
        for c in range(81 if r <= 25 else 1, len(prow) + 1):
            if prow[c - 1] is None or prow[c - 1][0] != " ":
                problems.append("%d,%d: want nothing beyond the model, got %s" % (r, c, show(prow[c - 1])))
        if r > 25:
            continue
        for c in range(1, min(cols, 80) + 1):
            glyph, attr, shown, drawn = model[top + r - 1][left + c - 1]
            fg, bg, blink, bold = expected(attr, style)
            want = (shown, fg, bg, blink, bold, drawn)
            got = prow[c - 1] if c - 1 < len(prow) else "erased"
            if console:
                want = console_form((glyph, fg, bg, False, False, False))
                bg = want[2]
                if got not in ("erased", None):
                    got = console_form(got)
                    if blink and got[0] == " " and got[2] == bg:
                        continue  # the blink's blank half
            if got is None:
                problems.append("%d,%d: want %s, got the second half of a wide character"
                                % (r, c, show(want)))
            elif glyph == " ":
                if got == "erased":
                    continue
                if got[0] != " " or got[2] != bg:
                    problems.append("%d,%d: want a blank on bg %s, got %s" % (r, c, bg, show(got)))
            elif got == "erased" or got != want:
                problems.append("%d,%d: want %s, got %s"
                                % (r, c, show(want), "nothing" if got == "erased" else show(got)))
    if with_cursor:
        want = (mcursor[0] - top, mcursor[1] - left)
        if pcursor != want:
            problems.append("cursor: want %s, got %s" % (want, pcursor))
    for p in problems[:30]:
        print(p)
    if len(problems) > 30:
        print("... %d differences in all" % len(problems))
    return not problems


def compare_transcript(transcript_path, pane_path, rows):
    want = open(transcript_path, encoding="utf-8", errors="replace").read().split("\n")
    if want and want[-1] == "":
        want.pop()
    got = open(pane_path, encoding="utf-8", errors="replace").read().split("\n")
    while got and got[-1].strip() == "":
        got.pop()
    shortest = min(len(want), rows - 1)
    if len(got) < shortest or got != want[len(want) - len(got):]:
        print("the pane:")
        for line in got:
            print("    |%s" % line)
        print("the transcript's last lines:")
        for line in want[-rows:]:
            print("    |%s" % line)
        return False
    return True


def main(argv):
    if len(argv) >= 3 and argv[0] == "transcript":
        rows = int(argv[4]) if len(argv) >= 5 and argv[3] == "--rows" else 25
        sys.exit(0 if compare_transcript(argv[1], argv[2], rows) else 1)
    if len(argv) < 3 or argv[0] != "compare":
        sys.exit(__doc__)
    rows, cols, with_cursor, console = 25, 80, False, False
    rest = argv[3:]
    while rest:
        option = rest.pop(0)
        if option == "--rows":
            rows = int(rest.pop(0))
        elif option == "--cols":
            cols = int(rest.pop(0))
        elif option == "--cursor":
            with_cursor = True
        elif option == "--console":
            console = True
        else:
            sys.exit("unknown option " + option)
    sys.exit(0 if compare(argv[1], argv[2], rows, cols, with_cursor, console) else 1)


if __name__ == "__main__":
    main(sys.argv[1:])
