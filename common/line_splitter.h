// How the bytes of a text file fall into lines. A line ends at a carriage return; a line
// feed directly after it belongs to the line end. A line feed anywhere else is data, and
// so is a carriage return directly after such a line feed. NUL bytes are dropped from the
// text. The byte 1Ah ends the file: nothing from it on is ever read. The last line needs
// no line end.
//
// splitLine takes the bytes a piece at a time, as a channel reads them block by block;
// splitTextLines splits a whole file held in memory, with the place of each line.
#pragma once

#include <cstddef>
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

// The end of the text of the line that begins at begin when the line is plain: it stands
// whole in [begin, end), ends with CR LF and holds none of the bytes above that a line
// cannot take as they come, so that its text is its bytes. nullptr for any other line.
const char* plainLineEnd(const char* begin, const char* end);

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
