// Reads keys through the real terminal host and writes each one to a file, a line of
// hex bytes a key, so that an end-to-end test can see exactly which keys a terminal's
// bytes became. Ends after the given seconds, or at the key q.
//
//   key_probe FILE SECONDS
//
// FILE.ready appears once the terminal is in the run's modes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/posix/terminal.h"
#include "tests/support/key_probe.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_probe FILE SECONDS\n");
        return 2;
    }
    std::string path = argv[1];
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return 1;
    kel::Terminal terminal;
    terminal.start();
    return kel::test::recordKeys(terminal, out, path, std::atof(argv[2]));
}
