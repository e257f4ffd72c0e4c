#include "host/renderer.h"

#include <algorithm>
#include <utility>

#include "host/hand_back.h"
#include "host/screen_window.h"

namespace kel {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) onto the
// terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t blinkBit = 128;
constexpr std::uint8_t brightBit = 8;
constexpr std::uint8_t backgroundBits = 0x70;
constexpr std::uint8_t grey = 7;

bool isBlank(std::uint8_t ch) { return ch == 32; }

void appendSgr(std::string& out, const std::string& params) {
    out += "\x1b[";
    out += params;
    out += 'm';
}

void addParam(std::string& params, int value) {
    if (!params.empty()) params += ';';
    params += std::to_string(value);
}

}  // namespace

int sgrForeground(int pcColour) {
    int base = (pcColour & 8) ? 90 : 30;
    return base + ansiOrder[pcColour & 7];
}

int sgrBackground(int pcColour) { return 40 + ansiOrder[pcColour & 7]; }

Renderer::Renderer(TerminalStyle style) : style_(std::move(style)) {
    const TerminalCaps& caps = style_.caps;
    colour_ = caps.colours && !style_.monochrome;
    brightAsBold_ = colour_ && !caps.brightColours && caps.bold;
    dropsBright_ = colour_ && !caps.brightColours && !caps.bold;
    sgr_ = colour_ || caps.bold || caps.blink;
    usesLineDrawing_ = std::find(style_.glyphs.lineDrawing.begin(), style_.glyphs.lineDrawing.end(),
                                 true) != style_.glyphs.lineDrawing.end();
}

// A blank shows only its background, so two blanks of the same background look the
// same whatever their foreground or blink; code 0 shows as a blank. In monochrome, as on
// the PC's monochrome display, a bright foreground is bold, blink stays blink and the
// colours go; what the terminal lacks goes too.
Renderer::Shown Renderer::shownOf(Cell cell) const {
    std::uint8_t ch = cell.ch == 0 ? 32 : cell.ch;
    const TerminalCaps& caps = style_.caps;
    std::uint8_t attr = cell.attr;
    if (!caps.blink) attr = static_cast<std::uint8_t>(attr & ~blinkBit);
    if (dropsBright_) attr = static_cast<std::uint8_t>(attr & ~brightBit);
    if (!colour_) {
        attr = static_cast<std::uint8_t>((attr & blinkBit) | grey |
                                         (caps.bold ? (attr & brightBit) : 0));
        return {ch, isBlank(ch) ? std::uint8_t{0} : attr};
    }
    return {ch, isBlank(ch) ? static_cast<std::uint8_t>(attr & backgroundBits) : attr};
}

void Renderer::setSize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    invalidate();
}

void Renderer::noteClear() { clearPending_ = true; }

void Renderer::invalidate() {
    valid_ = false;
    forgetCursor();
}

void Renderer::forgetCursor() {
    cursorKnown_ = false;
    attrKnown_ = false;
    lineDrawingKnown_ = false;
}

std::string Renderer::resetBytes() const {
    std::string out;
    if (sgr_) out += "\x1b[0m";
    if (usesLineDrawing_) out += style_.caps.lineDrawingOff;
    out += style_.caps.cursorVisible;
    return out;
}

std::string Renderer::leave() {
    attrKnown_ = false;
    lineDrawingKnown_ = false;
    return resetBytes();
}

std::string Renderer::lastRefresh(const Screen& screen) {
    const ScreenWindow window = screenWindow(screen, rows_, columns_);
    if (!colour_ || !keepsOwnBackground(screen, window)) {
        std::string out = refresh(screen);
        return out + leave();
    }
    std::string out = "\x1b[0m";
    if (usesLineDrawing_) out += style_.caps.lineDrawingOff;
    out += style_.caps.cursorAddress.empty() ? "\x1b[H\x1b[2J" : style_.caps.clearScreen;
    int row = windowRow(window, screen);
    int column = windowColumn(window, screen);
    if (row != 1 || column != 1) out += moveBytes(row, column);
    out += style_.caps.cursorVisible;
    shown_.fill(Shown{32, 0});
    valid_ = true;
    clearPending_ = false;
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
    attrKnown_ = false;
    lineDrawingKnown_ = false;
    return out;
}

int Renderer::lastRowInUse() const {
    if (!valid_) return -1;
    const int visibleRows = std::min(rows_, Screen::rows);
    const int visibleColumns = std::min(columns_, Screen::columns);
    for (int r = visibleRows; r >= 1; --r)
        for (int c = 1; c <= visibleColumns; ++c) {
            std::uint8_t ch =
                shown_[static_cast<std::size_t>((r - 1) * Screen::columns + c - 1)].ch;
            if (!showsNothing(ch)) return r;
        }
    return 0;
}

std::string Renderer::handBack() const {
    std::string out = resetBytes();
    HandBackPlace place = handBackPlace(lastRowInUse());
    if (place.move) out += moveBytes(place.row, 1);
    // Column 1 first: the line end is a line feed, with or without the terminal's CR.
    if (place.lineEnd) out += "\n";
    return out;
}

std::string Renderer::moveBytes(int row, int column) const {
    if (!style_.caps.cursorAddress.empty() && style_.caps.addressCursor)
        return style_.caps.addressCursor(style_.caps.cursorAddress, row, column);
    std::string out = "\x1b[";
    if (row != 1 || column != 1) {
        out += std::to_string(row);
        if (column != 1) {
            out += ';';
            out += std::to_string(column);
        }
    }
    out += 'H';
    return out;
}

void Renderer::moveTo(std::string& out, int row, int column) {
    if (cursorKnown_ && row == cursorRow_) {
        if (column == cursorColumn_) return;
        if (column > cursorColumn_ && style_.caps.cursorAddress.empty()) {
            int by = column - cursorColumn_;
            out += "\x1b[";
            if (by > 1) out += std::to_string(by);
            out += 'C';
            cursorColumn_ = column;
            return;
        }
    }
    out += moveBytes(row, column);
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
}

// A blank needs only its background; any other cell its whole attribute. Without
// colours the attribute is set whole each time: SGR 0, then bold and blink.
void Renderer::setAttr(std::string& out, std::uint8_t attr, bool blank) {
    if (!sgr_) return;
    if (!colour_) {
        if (attrKnown_ && (blank || attr == attr_)) return;
        std::string params = "0";
        if (!blank && (attr & brightBit)) addParam(params, 1);
        if (!blank && (attr & blinkBit)) addParam(params, 5);
        appendSgr(out, params);
        attr_ = blank ? grey : attr;
        attrKnown_ = true;
        return;
    }
    if (attrKnown_) {
        std::uint8_t want =
            blank ? static_cast<std::uint8_t>((attr_ & ~backgroundBits) | (attr & backgroundBits))
                  : attr;
        if (want == attr_) return;
        // Bold goes off only with the reset, SGR 22 not being everyone's: the attribute
        // is then set whole.
        bool boldGoesOff = brightAsBold_ && (attr_ & brightBit) && !(want & brightBit);
        if (!boldGoesOff) {
            std::string params;
            if ((want ^ attr_) & blinkBit) addParam(params, (want & blinkBit) ? 5 : 25);
            if (foregroundOf(want) != foregroundOf(attr_)) {
                if (!brightAsBold_)
                    addParam(params, sgrForeground(foregroundOf(want)));
                else if ((want ^ attr_) & grey)
                    addForeground(params, static_cast<std::uint8_t>(want & ~(attr_ & brightBit)));
                else
                    addParam(params, 1);
            }
            if (backgroundOf(want) != backgroundOf(attr_))
                addParam(params, sgrBackground(backgroundOf(want)));
            appendSgr(out, params);
            attr_ = want;
            return;
        }
        attr = want;
    }
    std::string params = "0";
    addForeground(params, attr);
    addParam(params, sgrBackground(backgroundOf(attr)));
    if (blinks(attr)) addParam(params, 5);
    appendSgr(out, params);
    attr_ = attr;
    attrKnown_ = true;
}

// The foreground's SGR: 30-37 or 90-97; on a terminal of 8 colours a bright one as bold
// and 30-37.
void Renderer::addForeground(std::string& params, std::uint8_t attr) const {
    if (!brightAsBold_) {
        addParam(params, sgrForeground(foregroundOf(attr)));
        return;
    }
    if (attr & brightBit) addParam(params, 1);
    addParam(params, sgrForeground(foregroundOf(attr) & grey));
}

// The glyph, with the line-drawing set switched on or off first where it must be.
void Renderer::putGlyph(std::string& out, std::uint8_t ch) {
    if (usesLineDrawing_) {
        bool drawing = style_.glyphs.lineDrawing[ch];
        if (!lineDrawingKnown_ || drawing != lineDrawingOn_) {
            out += drawing ? style_.caps.lineDrawingOn : style_.caps.lineDrawingOff;
            lineDrawingOn_ = drawing;
            lineDrawingKnown_ = true;
        }
    }
    out += style_.glyphs.shown[ch];
}

// Clears the whole terminal, in the background that most blanks of the model have.
void Renderer::clearAll(std::string& out, const Screen& screen) {
    if (!valid_ && usesLineDrawing_) out += style_.caps.lineDrawingReady;
    int counts[8] = {};
    for (const Cell& cell : screen.cells) {
        Shown shown = shownOf(cell);
        if (isBlank(shown.ch)) ++counts[backgroundOf(shown.attr)];
    }
    int background = static_cast<int>(std::max_element(counts, counts + 8) - counts);
    auto blankAttr = static_cast<std::uint8_t>(background << 4);
    setAttr(out, static_cast<std::uint8_t>(blankAttr | 7), true);
    out += style_.caps.cursorAddress.empty() ? "\x1b[H\x1b[2J" : style_.caps.clearScreen;
    shown_.fill(Shown{32, blankAttr});
    cursorKnown_ = true;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    valid_ = true;
    clearPending_ = false;
}

std::string Renderer::refresh(const Screen& screen) {
    std::string out;
    if (!valid_ || clearPending_) clearAll(out, screen);

    // The part of the model in view, and where it begins.
    const ScreenWindow window = screenWindow(screen, rows_, columns_);
    const int visibleRows = window.rows;
    const int visibleColumns = window.columns;
    const int top = window.top;
    const int left = window.left;
    const bool lastCellScrolls =
        style_.caps.lastCellScrolls && visibleRows == rows_ && visibleColumns == columns_;
    for (int r = 1; r <= visibleRows; ++r) {
        for (int c = 1; c <= visibleColumns; ++c) {
            auto index = static_cast<std::size_t>((r - 1) * Screen::columns + (c - 1));
            Shown want = shownOf(screen.at(top + r, left + c));
            if (shown_[index] == want) continue;
            // Writing there would scroll the terminal: it is left as it is.
            if (lastCellScrolls && r == rows_ && c == columns_) {
                shown_[index] = want;
                continue;
            }

            // A short run of unchanged cells in the current attribute costs fewer
            // bytes sent again than a cursor move over them.
            if (cursorKnown_ && cursorRow_ == r && cursorColumn_ < c && attrKnown_) {
                std::string run;
                int by = c - cursorColumn_;
                std::size_t moveCost = !style_.caps.cursorAddress.empty() ? moveBytes(r, c).size()
                                       : by > 1 ? 3 + std::to_string(by).size()
                                                : 3;
                bool cheaper = true;
                for (int k = cursorColumn_; k < c && cheaper; ++k) {
                    const Shown& s = shown_[index - static_cast<std::size_t>(c - k)];
                    bool same = isBlank(s.ch) ? backgroundOf(s.attr) == backgroundOf(attr_)
                                              : s.attr == attr_;
                    if (usesLineDrawing_ && style_.glyphs.lineDrawing[s.ch] != lineDrawingOn_)
                        same = false;
                    run += style_.glyphs.shown[s.ch];
                    cheaper = same && run.size() <= moveCost;
                }
                if (cheaper) {
                    out += run;
                    cursorColumn_ = c;
                }
            }
            moveTo(out, r, c);
            setAttr(out, want.attr, isBlank(want.ch));
            putGlyph(out, want.ch);
            shown_[index] = want;
            // In the terminal's last column its cursor waits to wrap: never write on
            // from there, always move first.
            if (c >= columns_) {
                cursorKnown_ = false;
            } else {
                cursorRow_ = r;
                cursorColumn_ = c + 1;
            }
        }
    }

    moveTo(out, windowRow(window, screen), windowColumn(window, screen));
    return out;
}

std::string Renderer::text(std::string_view bytes) {
    std::string out;
    if (usesLineDrawing_ && (!lineDrawingKnown_ || lineDrawingOn_))
        out += style_.caps.lineDrawingOff;
    for (char c : bytes) {
        if (c == '\r' || c == '\n')
            out += c;
        else
            out += style_.glyphs.plain[static_cast<std::uint8_t>(c)];
    }
    forgetCursor();
    return out;
}

}  // namespace kel
