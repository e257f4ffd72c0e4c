// The key probes' loop, for the terminal host and the Windows console host alike: each
// key the keyboard gives goes to out as a line of hex bytes; FILE.ready appears first,
// once the keyboard is in the run's modes. Ends after the seconds, at the key q, or when
// the input is exhausted; the keyboard is finished and out closed.
#pragma once

#include <cstdio>
#include <string>

#include "host/clock.h"

namespace kel::test {

template <class Keyboard>
int recordKeys(Keyboard& keyboard, std::FILE* out, const std::string& path, double seconds) {
    if (std::FILE* ready = std::fopen((path + ".ready").c_str(), "w")) std::fclose(ready);
    double end = monotonicNow() + seconds;
    for (;;) {
        TakenKey poll = keyboard.readKey();
        if (!poll.key.empty()) {
            for (std::size_t i = 0; i < poll.key.size(); ++i)
                std::fprintf(out, "%s%02x", i ? " " : "", static_cast<unsigned char>(poll.key[i]));
            std::fprintf(out, "\n");
            std::fflush(out);
            if (poll.key == "q") break;
            continue;
        }
        if (poll.inputExhausted || monotonicNow() >= end) break;
        keyboard.waitForInput(end);
    }
    keyboard.finish();
    std::fclose(out);
    return 0;
}

}  // namespace kel::test
