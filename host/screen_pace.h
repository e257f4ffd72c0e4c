// When the screen is shown, and how: the model drawn as cells on a console that can
// place its cursor, at most every 20 ms between waits and always at a wait and at the
// end; or, where standard output is no such console, written out as the plain-text
// transcript at the moments it is written. Each host's console only draws and writes
// what it is asked to here.
#pragma once

#include <functional>
#include <string>

#include "common/host.h"
#include "common/screen.h"
#include "host/transcript.h"

namespace kel {

// What a console does for the pace, one operation each: a plain table that the console
// fills in, so that the console itself stays a plain object.
struct ScreenConsole {
    // Brings the console from what it shows to the screen: one refresh.
    std::function<void(const Screen& screen)> refresh;
    // The screen is about to be cleared: the next refresh clears the whole console first.
    std::function<void()> clearAhead;
    // The last refresh of the run, then the console's attributes as they were; screen is
    // null when the program never showed one.
    std::function<void(const Screen* screen)> lastRefresh;
    // Bytes for standard output over the drawn screen, each byte as its glyph.
    std::function<void(const std::string& bytes)> writeOverScreen;
    // Bytes for standard output as they are: the transcript, the reports.
    std::function<void(const std::string& bytes)> writePlain;
    // Before a change is drawn between waits: the console takes in what has happened to
    // it meanwhile (it was resized or continued), which may refresh it itself.
    std::function<void()> catchUp = [] {};
};

class ScreenPace {
public:
    // Refreshes are at least this far apart between waits.
    static constexpr double refreshPeriod = 0.020;

    // now: the monotonic clock, in seconds.
    ScreenPace(ScreenConsole console, std::function<double()> now);

    // How the screen goes out: as cells where standard output is a console that can
    // place its cursor; otherwise as the transcript, in these glyphs.
    void showAs(bool outputIsConsole, bool placesCursor,
                const GlyphTable& glyphs = utf8GlyphTable());
    bool showsCells() const { return cells_; }
    // The screen last shown to the pace; null before the first.
    const Screen* screen() const { return screen_; }

    // The shared layer's screen changed. The screen is kept by pointer until the end.
    // A change is drawn at once when the last refresh is 20 ms old or more; otherwise at
    // the next wait, poll, change or drawIfDue after that.
    void updated(const Screen& screen, ScreenMoment moment);
    // Draws a change not yet drawn once the last refresh is 20 ms old: at a poll, and
    // between the blocks of a long file, so that a screen is not left half drawn while
    // one is read or written.
    void drawIfDue();
    // Draws a change not yet drawn: at every wait.
    void flush();
    // Draws the screen again now, changed or not: the console was resized, or what it
    // shows changes by itself (a blink).
    void redraw();
    // Bytes for standard output: on a console, after the screen, each byte as its glyph
    // (the screen is drawn whole again at the next refresh); otherwise as they are, after
    // the transcript of the screen if that has changed.
    void writeOutput(const std::string& bytes);
    // The end: the last refresh, or the transcript.
    void finish();

private:
    void draw();
    void writeTranscript();

    ScreenConsole console_;
    std::function<double()> now_;
    bool cells_ = false;
    const GlyphTable* glyphs_ = &utf8GlyphTable();
    const Screen* screen_ = nullptr;
    bool dirty_ = false;  // a change not yet drawn
    double lastRefreshAt_ = -1;
    Transcript transcript_;
};

}  // namespace kel
