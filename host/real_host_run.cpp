#include <cstdio>
#include <exception>

#include "common/host.h"
#include "common/runtime.h"
#include "host/real_host.h"

namespace kel {

int runOnStartedHost(Host& host, const std::vector<std::string>& arguments, const char* name,
                     const char* module, void (*program)()) {
    try {
        return runProgram(host, arguments, module, program);
    } catch (const std::exception& error) {
        host.finish();
        std::fprintf(stderr, "%s: %s\n", name, error.what());
    } catch (...) {
        host.finish();
        std::fprintf(stderr, "%s: unexpected failure\n", name);
    }
    return 255;
}

}  // namespace kel
