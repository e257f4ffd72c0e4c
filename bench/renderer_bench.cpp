// The renderer's bytes and time: a panel drawn on a cleared screen, and a long echo that
// scrolls the screen a line at a time with a refresh every few lines. Each figure is given
// as a ratio against the bytes that draw the fullest screen of the case once.
//
//   renderer_bench [--rows] [--quick]
//
// With --rows each figure with a goal is also printed as a row of bench/run's table:
// ROW, the figure, its value, what it is set against, the goal and whether it is met,
// separated by tabs. --quick changes nothing: the whole run is quick.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/renderer.h"

namespace {

using kel::Cell;
using kel::Renderer;
using kel::Screen;

void print(Screen& s, int row, int column, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) <= 80; ++i)
        s.at(row, column + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
}

// A flag panel: heading, blinking frame, body lines.
Screen panel() {
    Screen s;
    print(s, 10, 33, "FLG.PRM NOT FOUND", 0x0F);
    s.at(9, 28) = {201, 0x87};
    s.at(9, 54) = {187, 0x87};
    s.at(11, 28) = {200, 0x87};
    s.at(11, 54) = {188, 0x87};
    for (int c = 29; c < 54; ++c) s.at(9, c) = s.at(11, c) = {205, 0x87};
    s.at(10, 28) = s.at(10, 54) = {186, 0x87};
    print(s, 14, 1, "CHECK SOFTWARE INSTALLATION!!", 0x0F);
    print(s, 15, 1, "THE FOLLOWING FILES MUST BE IN THE SAME SUBDIRECTORY AS 'TRENDAL.EXE':", 7);
    const char* files[] = {"FLG.PRM", "FLAG.BAT", "KVT.BAT", "#FLAG.EXE", "#KVT.EXE"};
    for (int i = 0; i < 5; ++i) print(s, 16 + i, 9, files[i], 7);
    print(s, 22, 1, "Strike any Key.....", 7);
    s.row = 22;
    s.column = 20;
    return s;
}

std::size_t drawnOnce(const Screen& s) {
    Renderer r;
    return r.refresh(s).size();
}

void scroll(Screen& s, const std::string& line) {
    for (int r = 1; r < 24; ++r)
        for (int c = 1; c <= 80; ++c) s.at(r, c) = s.at(r + 1, c);
    for (int c = 1; c <= 80; ++c) s.at(24, c) = Cell{};
    print(s, 24, 1, line, 7);
    s.row = 24;
    s.column = 1;
}

bool rows = false;

// The bytes of a case against the case's fullest screen drawn once: at most twice that.
void ratioRow(const char* figure, const std::string& value, double ratio,
              const std::string& against) {
    if (!rows) return;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    std::printf("ROW\t%s\t%s\t%s x %s\t<= 2 x once\t%s\n", figure, value.c_str(), ratioText,
                against.c_str(), ratio <= 2 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) {
            rows = true;
        } else if (std::strcmp(argv[i], "--quick") != 0) {
            std::fprintf(stderr, "usage: renderer_bench [--rows] [--quick]\n");
            return 2;
        }
    }

    // A panel on a cleared screen that already showed a full screen of text.
    Screen before;
    for (int r = 1; r <= 24; ++r) print(before, r, 1, std::string(79, 'x'), 7);
    Renderer r;
    r.refresh(before);
    r.noteClear();
    Screen after = panel();
    std::size_t panelBytes = r.refresh(after).size();
    double panelRatio = double(panelBytes) / double(drawnOnce(after));
    std::printf("panel: %zu bytes, %.2f x the panel drawn once (%zu bytes)\n", panelBytes,
                panelRatio, drawnOnce(after));
    ratioRow("renderer: one full panel", std::to_string(panelBytes) + " B", panelRatio,
             "drawn once (" + std::to_string(drawnOnce(after)) + " B)");

    // 100,000 lines of traffic scrolling by, a refresh every 25 lines (20 ms of echo).
    const int lines = 100000, linesPerRefresh = 25;
    Screen s;
    Renderer echo;
    std::size_t total = 0, refreshes = 0, fullest = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
        scroll(s, "ZNR UUUUU R 221530Z DEC 26 FM KELMOR TO ALL STATIONS LINE " + std::to_string(i));
        if (i % linesPerRefresh == 0) {
            total += echo.refresh(s).size();
            ++refreshes;
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fullest = drawnOnce(s);
    double echoRatio = double(total) / double(fullest * refreshes);
    std::printf("echo: %zu frames, %.2f x the fullest screen drawn once per frame (%zu bytes)\n",
                refreshes, echoRatio, fullest);
    ratioRow("renderer: 100000-line echo, per frame", std::to_string(refreshes) + " frames",
             echoRatio, "fullest drawn once");
    std::printf("echo: %.1f us per line scrolled and rendered\n", seconds * 1e6 / lines);
    return 0;
}
