// What the user's terminal can do and which key sequences it sends, read from its
// terminfo description (TERM) once at the start. Only the description is read: no
// curses screen is set up and nothing is sent to the terminal.
#pragma once

#include <string>

#include "host/terminal_caps.h"

namespace kel {

// The description of the terminal type (the value of TERM; null or empty for none).
// An unknown type, or no terminfo database, gives the defaults. fd is the terminal.
TerminalCaps terminalCapsOf(const char* term, int fd);

// A capability string without its padding ($<...>).
std::string withoutPadding(const std::string& capability);

// The bytes of the description's cursor addressing for row and column, from 1.
std::string cursorAddressBytes(const std::string& cursorAddress, int row, int column);

}  // namespace kel
