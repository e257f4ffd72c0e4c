// How the bytes of a text file fall into lines. A line ends at a carriage return; a line
// feed directly after it belongs to the line end. A line feed anywhere else is data, and
// so is a carriage return directly after such a line feed. NUL bytes are dropped from the
// text before these rules look at the bytes beside them: a NUL stands between nothing
// (LF NUL CR is LF CR, CR NUL LF is CR LF). The byte 1Ah ends the file: nothing from it
// on is ever read. The last line needs no line end.
//
// splitLine takes the bytes a piece at a time, as a channel reads them block by block;
// splitTextLines splits a whole file held in memory, with the place of each line.
#pragma once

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
    bool afterReturn = false;    // the line ended at a CR with nothing but NUL bytes after
                                 // it in its piece: a line feed after those in the next
                                 // piece belongs to it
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
                    const char* q = window_ + std::countr_zero(from);
                    if (*q == '\r') return end_ - q >= 2 && q[1] == '\n' ? q : nullptr;
                    if (*q == '\n' || *q == '\0' || *q == endOfFileMark) return nullptr;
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

private:
    // The control codes (bytes below 20h) of the window, as bits.
    void look();

    const char* window_;
    const char* end_;
    std::uint64_t controls_ = 0;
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
