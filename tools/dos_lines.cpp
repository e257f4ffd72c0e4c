/*
 * Cuts a byte string into lines in one pass and gives each its offsets as well as its text, so
 * that begin and end still count the NUL bytes missing from the text.
 */
#include "tools/dos_lines.h"

namespace kel::tools {

namespace {
constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char endOfFileMark = '\x1a';
}  // namespace

DosLines splitDosLines(std::string_view bytes) {
    DosLines result;
    const std::size_t mark = bytes.find(endOfFileMark);
    const std::size_t end = mark == std::string_view::npos ? bytes.size() : mark;
    result.dataEnd = end;

    std::size_t pos = 0;
    while (pos < end) {
        DosLine line;
        line.begin = pos;
        while (pos < end) {
            const char c = bytes[pos++];
            if (c == cr) {
                if (pos < end && bytes[pos] == lf) ++pos;
                break;
            }
            if (c == lf) {
                line.text += lf;
                // Taken here as data, this carriage return cannot end the line: A LF CR B CR is
                // one line.
                if (pos < end && bytes[pos] == cr) line.text += bytes[pos++];
                continue;
            }
            if (c != '\0') line.text += c;
        }
        line.end = pos;
        result.lines.push_back(std::move(line));
    }
    return result;
}

}  // namespace kel::tools
