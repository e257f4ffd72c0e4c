// How the bytes of a text file fall into lines. A line ends at a carriage return; a line
// feed directly after it belongs to the line end. A line feed anywhere else is data, and
// so is a carriage return directly after such a line feed. NUL bytes are dropped from the
// text. The byte 1Ah ends the file: nothing from it on is ever read. The last line needs
// no line end.
//
// splitLine takes the bytes a piece at a time, as a channel reads them block by block;
// splitTextLines splits a whole file held in memory, with the place of each line.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel {

using Text = std::string;

constexpr char endOfFileMark = 0x1A;

// What one line carries from one piece of its bytes to the next. A new line starts from
// a new state.
struct LineSplit {
    bool afterLineFeed = false;  // the byte before was a line feed, kept as data
    bool afterReturn = false;    // the line ended at a CR that was the last byte of its
                                 // piece: a line feed first in the next piece belongs to it
    bool dropped = false;        // a NUL byte of the line has been dropped
};

enum class LineStop {
    lineEnd,    // the line and its line end are taken
    moreBytes,  // every byte of the piece is taken and the line may go on in the next;
                // when there is no next, the line has ended
    fileMark,   // the end-of-file mark: the line has ended there and the file with it
    tooLong,    // the next bytes would take the text past the limit; they are not taken
};

struct LineScan {
    const char* next;  // the first byte not taken
    LineStop stop;
};

// Takes the bytes of one line from [begin, end) and appends its text to line, which
// never grows past limit bytes.
LineScan splitLine(const char* begin, const char* end, LineSplit& state, Text& line,
                   std::size_t limit);

// The first bytes of the lines that a reader looks at; an empty line counts as beginning
// with its CR.
using FirstBytes = std::array<bool, 256>;

// The plain lines of a piece, one after another: lines that stand whole in the piece,
// end with CR LF and hold none of the bytes above that a line cannot take as they come,
// so that the text of each is its bytes. The piece is looked at 64 bytes at a time for
// control codes, so that a short line costs a few steps.
class PlainLines {
public:
    PlainLines(const char* begin, const char* end) : window_(begin), end_(end) { look(); }

    // The end of the text of the line that begins at p, when the line is plain; nullptr
    // for any other line. p is where the piece begins or where the last plain line ended.
    const char* textEnd(const char* p) {
        for (;;) {
            const std::ptrdiff_t offset = p - window_;
            if (offset < 64) {
                // Before the window only bytes that end nothing have been passed over.
                std::uint64_t from =
                    offset <= 0 ? controls_ : controls_ & (~std::uint64_t{0} << offset);
                for (; from != 0; from &= from - 1) {
                    const int at = std::countr_zero(from);
                    if ((lineEnds_ >> at) & 1) return window_ + at;
                    const char c = window_[at];
                    if (c == '\r' || c == '\n' || c == '\0' || c == endOfFileMark) return nullptr;
                    // Any other control code is data, as a tab is.
                }
                if (end_ - window_ <= 64) return nullptr;  // the line goes on past the piece
                window_ += 64;
            } else {
                window_ = p;
            }
            look();
        }
    }

    // Passes over the plain lines from p on, p being a place as for textEnd, that are at
    // most limit bytes long and whose first byte is not one of looked: gives the start
    // of the first line that is not such a line. Where a stretch of the piece holds a
    // control code other than a line end, or reaches its last 64 bytes, it stops at the
    // next line, whatever it is.
    const char* passOver(const char* p, const FirstBytes& looked, std::size_t limit) {
        const char* line = p;  // the line that goes on from an earlier window
        for (;;) {
            if (p - window_ >= 64) {
                window_ = p;
                look();
            }
            if (end_ - window_ <= 64) return line;
            const std::ptrdiff_t offset = p - window_;
            const std::uint64_t from =
                offset <= 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << offset;
            const std::uint64_t ends = lineEnds_ & from;
            // Every control code from p on is a line end's CR or LF.
            if ((controls_ & from) != ((ends | ends << 1) & from)) return line;
            if (ends == 0) {
                // The line goes on into the next window, once its start has been seen.
                if (line >= window_ && looked[static_cast<unsigned char>(*line)]) return line;
                p = window_ + 64;
                continue;
            }
            if (window_ + std::countr_zero(ends) - line > static_cast<std::ptrdiff_t>(limit))
                return line;
            // The lines that begin in the window: the one at line, if it does, and one
            // after each line end.
            std::uint64_t starts = ends << 2;
            if (line >= window_) starts |= std::uint64_t{1} << (line - window_);
            for (; starts != 0; starts &= starts - 1) {
                const int at = std::countr_zero(starts);
                if (looked[static_cast<unsigned char>(window_[at])]) return window_ + at;
            }
            // The line after the last end begins here or in the next window.
            line = window_ + (63 - std::countl_zero(ends)) + 2;
            p = line;
        }
    }

private:
    // The control codes (bytes below 20h) of the window, and the CRs among them that a
    // LF follows in the piece, as bits.
    void look();

    const char* window_;
    const char* end_;
    std::uint64_t controls_ = 0;
    std::uint64_t lineEnds_ = 0;
};

struct TextLine {
    std::size_t begin = 0;  // first byte of the line in the file
    std::size_t end = 0;    // one past the last byte of its line end
    Text text;              // the line as the reader gives it: no line end, no NUL bytes
};

struct TextLines {
    std::vector<TextLine> lines;
    // Where reading stops: the first end-of-file mark or the end of the bytes.
    std::size_t dataEnd = 0;
};

// Every line of a whole file, each as long as it is.
TextLines splitTextLines(std::string_view bytes);

}  // namespace kel
