// Reads keys through the Windows console host and writes each one to a file, a line of
// hex bytes a key, so that an end-to-end test under Wine can see exactly which keys the
// console's events became. Ends after the given seconds, or at the key q.
//
//   key_probe.exe FILE SECONDS
//
// FILE.ready appears once the console is in the run's modes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/clock.h"
#include "host/windows/console.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_probe FILE SECONDS\n");
        return 2;
    }
    std::string path = argv[1];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    kel::WinConsole console;
    console.start(wake);
    if (std::FILE* ready = std::fopen((path + ".ready").c_str(), "w")) std::fclose(ready);
    double end = kel::monotonicNow() + std::atof(argv[2]);
    for (;;) {
        kel::KeyPoll poll = console.pollKey();
        if (!poll.key.empty()) {
            for (std::size_t i = 0; i < poll.key.size(); ++i)
                std::fprintf(out, "%s%02x", i ? " " : "", static_cast<unsigned char>(poll.key[i]));
            std::fprintf(out, "\n");
            std::fflush(out);
            if (poll.key == "q") break;
            continue;
        }
        if (poll.inputExhausted || kel::monotonicNow() >= end) break;
        console.waitForInput(end);
    }
    console.finish();
    std::fclose(out);
    return 0;
}
