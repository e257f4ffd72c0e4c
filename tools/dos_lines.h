// Lines of a text file exactly as the programs' line reader gives them, with the place
// of each line in the file, so that a tool can count lines the way kvt does or drop a
// line and keep every other byte as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kel::tools {

struct DosLine {
    std::size_t begin = 0;  // first byte of the line in the file
    std::size_t end = 0;    // one past the last byte of its line end
    std::string text;       // the line as the reader gives it: no line end, no NUL bytes
};

struct DosLines {
    std::vector<DosLine> lines;
    // Where reading stops: the first end-of-file mark (1Ah) or the end of the bytes.
    // Nothing from here on is ever read as a line.
    std::size_t dataEnd = 0;
};

// A line ends at a carriage return; a line feed directly after it belongs to the line
// end. A line feed anywhere else is data, and so is a carriage return directly after
// such a line feed. NUL bytes are dropped from the text. The byte 1Ah ends the file.
// The last line needs no line end.
DosLines splitDosLines(std::string_view bytes);

}  // namespace kel::tools
