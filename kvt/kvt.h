// kvt: takes a traffic file that the operator has refiled, counts its messages by
// precedence, sounds the alarms for Flash, Immediate and Priority, and writes the
// summary header, an empty line and the whole traffic into the transfer file <name>.R
// in the exchange directory, echoing the first lines on the screen.
#pragma once

namespace kel {

// The whole run, from the start to its end; the program's arguments come from runProgram.
void kvtProgram();

inline constexpr const char* kvtModule = "KVT";

}  // namespace kel
