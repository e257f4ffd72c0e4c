// Fields, the parameter file's values: quoted or up to a comma or a line end.
#include "common/textfile.h"

#include "common/channel.h"
#include "common/strings.h"

namespace kel {
namespace {

// Takes the next byte when it is this one: the line feed after a field's carriage
// return, or the carriage return after a line feed inside it. NUL bytes before it are
// dropped and stand between nothing.
void takeIfNext(Channel& channel, int byte, const Where& where) {
    int next;
    do next = takeByte(channel, where);
    while (next == 0);
    if (next >= 0 && next != byte) giveBack(channel);
}

void appendByte(Text& text, int byte, const Where& where) {
    if (text.size() >= textLimit) raiseFailure(illegalFunctionCall, where);
    text += static_cast<char>(byte);
}

// A field from just after its opening quote: everything up to the closing quote, blanks
// at either end included; then blanks (and NUL bytes), and a comma or a line end, are
// passed over.
Text quotedField(Channel& channel, const Where& where) {
    Text field;
    int c;
    for (;;) {
        c = takeByte(channel, where);
        if (c < 0 || c == '"') break;
        if (c != 0) appendByte(field, c, where);
    }
    if (c == '"') {
        do {
            c = takeByte(channel, where);
        } while (c == ' ' || c == 0);
        if (c == '\r') {
            takeIfNext(channel, '\n', where);
        } else if (c >= 0 && c != ',') {
            giveBack(channel);
        }
    }
    return field;
}

// A field from its first character c up to a comma or a carriage return, without its
// leading blanks, tabs and line feeds and its trailing blanks; a quote that it then
// begins with takes what it holds.
Text unquotedField(Channel& channel, int c, const Where& where) {
    Text field;
    for (;;) {
        if (c < 0 || c == ',') break;
        if (c == '\r') {
            takeIfNext(channel, '\n', where);
            break;
        }
        if (c == '\n') {
            // A line feed is dropped, and a carriage return right after it too.
            takeIfNext(channel, '\r', where);
        } else if (c != 0) {
            appendByte(field, c, where);
        }
        c = takeByte(channel, where);
    }
    std::size_t first = field.find_first_not_of(" \t\n");
    field.erase(0, first == Text::npos ? field.size() : first);
    if (!field.empty() && field[0] == '"') {
        std::size_t close = field.find('"', 1);
        return field.substr(1, close == Text::npos ? Text::npos : close - 1);
    }
    std::size_t last = field.find_last_not_of(' ');
    field.erase(last == Text::npos ? 0 : last + 1);
    return field;
}

}  // namespace

Text readField(int number, const Where& where) {
    Channel& channel = readChannel(number, inputPastEndOfFile, where);
    int c;
    do {
        c = takeByte(channel, where);
    } while (c == ' ');
    if (c < 0) raiseFileFailure(inputPastEndOfFile, channel.path, false, where);
    return c == '"' ? quotedField(channel, where) : unquotedField(channel, c, where);
}

}  // namespace kel
