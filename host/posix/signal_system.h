// What the signal handling takes from the system beyond POSIX: the signals besides
// POSIX's own whose default ends the process, and the wake-up pipe. POSIX's form is
// host/posix/signal_system.cpp; a system with more has its own of the same name
// (host/linux/signal_system.cpp).
#pragma once

#include <cstddef>

namespace kel::signals {

// The system's further ending signals (its real-time ones among them), each once.
struct SignalList {
    const int* numbers;
    std::size_t count;
};
SignalList systemEndSignals();

// A pipe whose ends do not block and are closed on exec; false when none could be made.
bool openWakePipe(int fds[2]);

}  // namespace kel::signals
