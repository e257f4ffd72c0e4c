#include "host/screen_pace.h"

#include <utility>

namespace kel {

ScreenPace::ScreenPace(ScreenConsole console, std::function<double()> now)
    : console_(std::move(console)), now_(std::move(now)) {}

void ScreenPace::showAs(bool outputIsConsole, bool placesCursor, const GlyphTable& glyphs) {
    cells_ = outputIsConsole && placesCursor;
    glyphs_ = &glyphs;
}

void ScreenPace::updated(const Screen& screen, ScreenMoment moment) {
    screen_ = &screen;
    if (!cells_) {
        if (transcriptWrittenAt(moment)) writeTranscript();
        return;
    }
    dirty_ = true;
    if (moment == ScreenMoment::beforeClear) {
        console_.clearAhead();
        return;
    }
    drawIfDue();
}

void ScreenPace::drawIfDue() {
    if (!dirty_) return;
    console_.catchUp();
    if (now_() - lastRefreshAt_ >= refreshPeriod) draw();
}

void ScreenPace::flush() { draw(); }

void ScreenPace::redraw() {
    dirty_ = true;
    draw();
}

void ScreenPace::draw() {
    if (!cells_ || !screen_ || !dirty_) return;
    dirty_ = false;
    lastRefreshAt_ = now_();
    console_.refresh(*screen_);
}

void ScreenPace::writeTranscript() {
    if (!screen_) return;
    std::string text = transcript_.next(*screen_, *glyphs_);
    if (!text.empty()) console_.writePlain(text);
}

void ScreenPace::writeOutput(const std::string& bytes) {
    if (!cells_) {
        writeTranscript();
        console_.writePlain(bytes);
        return;
    }
    flush();
    console_.writeOverScreen(bytes);
    // The bytes now cover part of the drawn screen, so a frame is owed even if the model stays the
    // same.
    dirty_ = true;
}

void ScreenPace::finish() {
    if (cells_)
        console_.lastRefresh(screen_);
    else
        writeTranscript();
}

}  // namespace kel
