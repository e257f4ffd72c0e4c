/*
 * Runs a program on a host already started and turns an exception that escapes it into a message
 * and exit code 255.
 */
#include <cstdio>
#include <exception>

#include "common/host.h"
#include "common/run_program.h"
#include "host/real_host.h"

namespace kel {

int unexpectedEnd(const char* name) {
    try {
        // Rethrows the current exception to learn its type; with none being handled this would
        // call std::terminate.
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", name);
    }
    return 255;
}

int runOnStartedHost(Host& host, const std::vector<std::string>& arguments, const char* name,
                     const char* module, void (*program)()) {
    try {
        return runProgram(host, arguments, module, program);
    } catch (...) {
        host.finish();
        return unexpectedEnd(name);
    }
}

}  // namespace kel
