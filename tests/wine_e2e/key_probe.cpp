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

#include "host/windows/console.h"
#include "tests/support/key_probe.h"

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
    return kel::test::recordKeys(console, out, path, std::atof(argv[2]));
}
