// What a terminal can do and which key sequences it sends, as the renderer and the key
// decoder take it. Each host fills it from what it knows of its terminal (on POSIX, the
// terminfo description: host/posix/terminfo.h).
#pragma once

#include <string>
#include <vector>

#include "host/key_decoder.h"

namespace kel {

// A plain value; the defaults are an ECMA-48 colour terminal (xterm and its kin), which
// is also what an unknown or absent TERM gets.
struct TerminalCaps {
    bool known = false;            // TERM named a description that was found
    bool cursorAddressing = true;  // without it the screen goes out as plain text
    // The description's own cursor addressing and clearing (padding dropped) when its
    // cursor addressing is not ESC [ row ; column H; empty for an ECMA-48 terminal.
    std::string cursorAddress;
    std::string clearScreen;
    // What makes the bytes of cursorAddress for a row and a column (from 1): the
    // terminfo library's, set with it.
    std::string (*addressCursor)(const std::string& cursorAddress, int row, int column) = nullptr;
    // Attributes through SGR: 8 or more colours, bold, blink; with 16 or more colours
    // the PC's bright foregrounds as SGR 90-97, with 8 as bold and the base colour.
    bool colours = true;
    bool brightColours = true;
    bool bold = true;
    bool blink = true;
    // Auto margins without the delayed wrap: writing the last cell of the terminal
    // scrolls it.
    bool lastCellScrolls = false;
    std::string cursorVisible = "\x1b[?25h";
    // The line-drawing set: its switch on and off, what makes it ready (sent once
    // before it is used), and the pairs of VT100 line-drawing characters and the
    // terminal's own (acsc). An empty map: none.
    std::string lineDrawingOn;
    std::string lineDrawingOff;
    std::string lineDrawingReady;
    std::string lineDrawingMap;
    // The function, cursor and editing keys the description lists, each with its PC
    // scan code; the cursor keys and Home and End in both cursor-key modes.
    std::vector<KeySequence> keys;
};

}  // namespace kel
