#include "host/renderer.h"

#include <algorithm>

#include "host/cp437.h"

namespace kel {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) onto the
// terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t blinkBit = 128;
constexpr std::uint8_t backgroundBits = 0x70;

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

// A blank shows only its background, so two blanks of the same background look the
// same whatever their foreground or blink; code 0 shows as a blank.
Renderer::Shown Renderer::shownOf(Cell cell) {
    std::uint8_t ch = cell.ch == 0 ? 32 : cell.ch;
    std::uint8_t attr = isBlank(ch) ? static_cast<std::uint8_t>(cell.attr & backgroundBits)
                                    : cell.attr;
    return {ch, attr};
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
    cursorKnown_ = false;
    attrKnown_ = false;
}

void Renderer::forgetCursor() {
    cursorKnown_ = false;
    attrKnown_ = false;
}

std::string Renderer::leave() {
    attrKnown_ = false;
    return std::string(terminalReset);
}

void Renderer::moveTo(std::string& out, int row, int column) {
    if (cursorKnown_ && row == cursorRow_) {
        if (column == cursorColumn_) return;
        if (column > cursorColumn_) {
            int by = column - cursorColumn_;
            out += "\x1b[";
            if (by > 1) out += std::to_string(by);
            out += 'C';
            cursorColumn_ = column;
            return;
        }
    }
    out += "\x1b[";
    if (row != 1 || column != 1) {
        out += std::to_string(row);
        if (column != 1) {
            out += ';';
            out += std::to_string(column);
        }
    }
    out += 'H';
    cursorKnown_ = true;
    cursorRow_ = row;
    cursorColumn_ = column;
}

// A blank needs only its background; any other cell its whole attribute.
void Renderer::setAttr(std::string& out, std::uint8_t attr, bool blank) {
    if (attrKnown_) {
        std::uint8_t want = blank ? static_cast<std::uint8_t>((attr_ & ~backgroundBits) |
                                                              (attr & backgroundBits))
                                  : attr;
        if (want == attr_) return;
        std::string params;
        if ((want ^ attr_) & blinkBit) addParam(params, (want & blinkBit) ? 5 : 25);
        if (foregroundOf(want) != foregroundOf(attr_))
            addParam(params, sgrForeground(foregroundOf(want)));
        if (backgroundOf(want) != backgroundOf(attr_))
            addParam(params, sgrBackground(backgroundOf(want)));
        appendSgr(out, params);
        attr_ = want;
        return;
    }
    std::string params = "0";
    addParam(params, sgrForeground(foregroundOf(attr)));
    addParam(params, sgrBackground(backgroundOf(attr)));
    if (blinks(attr)) addParam(params, 5);
    appendSgr(out, params);
    attr_ = attr;
    attrKnown_ = true;
}

// Clears the whole terminal, in the background that most blanks of the model have.
void Renderer::clearAll(std::string& out, const Screen& screen) {
    int counts[8] = {};
    for (const Cell& cell : screen.cells) {
        Shown shown = shownOf(cell);
        if (isBlank(shown.ch)) ++counts[backgroundOf(shown.attr)];
    }
    int background = static_cast<int>(std::max_element(counts, counts + 8) - counts);
    auto blankAttr = static_cast<std::uint8_t>(background << 4);
    setAttr(out, static_cast<std::uint8_t>(blankAttr | 7), true);
    out += "\x1b[H\x1b[2J";
    shown_.fill(Shown{32, blankAttr});
    cursorKnown_ = true;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    valid_ = true;
    clearPending_ = false;
}

std::string Renderer::frame(const Screen& screen) {
    std::string out;
    if (!valid_ || clearPending_) clearAll(out, screen);

    const int visibleRows = std::min(rows_, Screen::rows);
    const int visibleColumns = std::min(columns_, Screen::columns);
    for (int r = 1; r <= visibleRows; ++r) {
        for (int c = 1; c <= visibleColumns; ++c) {
            auto index = static_cast<std::size_t>((r - 1) * Screen::columns + (c - 1));
            Shown want = shownOf(screen.at(r, c));
            if (shown_[index] == want) continue;

            // A short run of unchanged cells in the current attribute costs fewer
            // bytes sent again than a cursor move over them.
            if (cursorKnown_ && cursorRow_ == r && cursorColumn_ < c && attrKnown_) {
                std::string run;
                int by = c - cursorColumn_;
                std::size_t moveCost = by > 1 ? 3 + std::to_string(by).size() : 3;
                bool cheaper = true;
                for (int k = cursorColumn_; k < c && cheaper; ++k) {
                    const Shown& s = shown_[index - static_cast<std::size_t>(c - k)];
                    bool same = isBlank(s.ch) ? backgroundOf(s.attr) == backgroundOf(attr_)
                                              : s.attr == attr_;
                    run += cp437Glyph(s.ch);
                    cheaper = same && run.size() <= moveCost;
                }
                if (cheaper) {
                    out += run;
                    cursorColumn_ = c;
                }
            }
            moveTo(out, r, c);
            setAttr(out, want.attr, isBlank(want.ch));
            out += cp437Glyph(want.ch);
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

    // In the pending-wrap state the model's cursor stays in column 80, and so does the
    // terminal's.
    int row = std::clamp(screen.row, 1, visibleRows);
    int column = std::clamp(screen.column, 1, visibleColumns);
    moveTo(out, row, column);
    return out;
}

}  // namespace kel
