// flag: moves one message of the KELMOR message system out of the exchange directory
// into the traffic directory as a traffic file, alerting the operator to every Flash,
// Immediate and Priority line.
#pragma once

namespace kel {

// The whole run, from the start to its end; the program's arguments come from runProgram.
void flagProgram();

inline constexpr const char* flagModule = "FLAG";

}  // namespace kel
