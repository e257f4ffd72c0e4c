#include "host/transcript.h"

#include <cstdint>

#include "host/cp437.h"

namespace kel {
namespace {

bool isBlankCode(std::uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

}  // namespace

std::string transcriptOf(const Screen& screen) {
    std::string text;
    std::size_t kept = 0;  // the text up to the last row that holds anything
    for (int r = 1; r <= Screen::rows; ++r) {
        int last = Screen::columns;
        while (last >= 1 && isBlankCode(screen.at(r, last).ch)) --last;
        for (int c = 1; c <= last; ++c) text += cp437Glyph(screen.at(r, c).ch);
        text += '\n';
        if (last >= 1) kept = text.size();
    }
    text.resize(kept);
    return text;
}

bool transcriptWrittenAt(ScreenMoment moment) {
    return moment == ScreenMoment::beforeClear || moment == ScreenMoment::keyWait;
}

std::string Transcript::next(const Screen& screen) {
    std::string text = transcriptOf(screen);
    if (text.empty() || text == last_) return {};
    last_ = text;
    return text;
}

std::string outputGlyphs(std::string_view bytes) {
    std::string shown;
    for (char c : bytes) {
        if (c == '\r' || c == '\n')
            shown += c;
        else
            shown += cp437Glyph(static_cast<std::uint8_t>(c));
    }
    return shown;
}

}  // namespace kel
