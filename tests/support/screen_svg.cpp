#include "tests/support/screen_svg.h"

#include <cstdio>

#include "host/cp437.h"

namespace kel::test {
namespace {

// DejaVu Sans Mono at 16.6 pixels is 10 wide and just over 19 high, so that frames
// join from cell to cell.
constexpr int cellWidth = 10;
constexpr int cellHeight = 19;
constexpr const char* fontSize = "16.6";
constexpr int baseline = 15;

// The PC's 16 colours as the colour display showed them (brown, not dark yellow).
constexpr const char* palette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

bool showsBlank(std::uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string number(int n) { return std::to_string(n); }

}  // namespace

std::string screenSvg(const Screen& screen, const std::string& title) {
    const int width = Screen::columns * cellWidth;
    const int height = Screen::rows * cellHeight;
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
           number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
    svg += "<title>" + escaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>\n";

    // Backgrounds other than black, a run of cells at a time.
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::columns;) {
            int bg = backgroundOf(screen.at(r, c).attr);
            int end = c;
            while (end <= Screen::columns && backgroundOf(screen.at(r, end).attr) == bg) ++end;
            if (bg != 0)
                svg += "<rect x=\"" + number((c - 1) * cellWidth) + "\" y=\"" +
                       number((r - 1) * cellHeight) + "\" width=\"" +
                       number((end - c) * cellWidth) + "\" height=\"" + number(cellHeight) +
                       "\" fill=\"" + palette[bg] + "\"/>\n";
            c = end;
        }
    }

    // The glyphs, a run of one foreground at a time from its first to its last glyph
    // that is not blank; each glyph placed in its own cell, so that the columns stay
    // true in any monospace font.
    svg += "<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"" +
           std::string(fontSize) + "\" xml:space=\"preserve\" style=\"white-space:pre\">\n";
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::columns;) {
            const Cell& first = screen.at(r, c);
            if (showsBlank(first.ch)) {
                ++c;
                continue;
            }
            int fg = foregroundOf(first.attr);
            int end = c;  // one past the last glyph of the run
            int k = c;
            while (k <= Screen::columns) {
                const Cell& cell = screen.at(r, k);
                if (!showsBlank(cell.ch)) {
                    if (foregroundOf(cell.attr) != fg) break;
                    end = k + 1;
                }
                ++k;
            }
            std::string text, xs;
            for (int i = c; i < end; ++i) {
                std::uint8_t ch = screen.at(r, i).ch;
                text += showsBlank(ch) ? " " : cp437Glyph(ch);
                if (i != c) xs += ' ';
                xs += number((i - 1) * cellWidth);
            }
            svg += "<text x=\"" + xs + "\" y=\"" + number((r - 1) * cellHeight + baseline) +
                   "\" fill=\"" + palette[fg] + "\">" + escaped(text) + "</text>\n";
            c = end;
        }
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace kel::test
