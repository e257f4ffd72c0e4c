#include "host/real_host.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/runtime.h"
#include "host/bell_output.h"
#include "host/composed_host.h"
#include "host/diagnostic_line.h"
#include "host/files.h"
#include "host/posix/command_line.h"
#include "host/posix/locale_charset.h"
#include "host/posix/standard_descriptors.h"
#include "host/posix/terminal.h"
#include "host/posix/tone_outputs.h"
#include "host/speaker.h"

namespace kel {
namespace {

// The parts of the host, made before the host that forwards to them.
struct PosixParts {
    PosixParts(const char* module, const std::string& program);

    DiagnosticLine diagnosticLine;  // first: a signal's line needs its prefix
    Terminal terminal;
    Speaker speaker;
    HostFiles files;
};

PosixParts::PosixParts(const char* module, const std::string& program)
    : diagnosticLine(module),
      speaker(toneOutputFromEnvironment(program, [this]() -> std::unique_ptr<ToneOutput> {
          if (!terminal.hasBell()) return nullptr;
          return bellOutput([this] { terminal.ringBell(); });
      })) {}

class RealHost : private PosixParts, public ComposedHost<Terminal> {
public:
    // module: the program's module name; program: its name as the user types it, for
    // the lines on standard error.
    RealHost(const char* module, const std::string& program)
        : PosixParts(module, program), ComposedHost({diagnosticLine, terminal, speaker, files}) {}

    void start() {
        terminal.start();
        speaker.start();
    }
};

}  // namespace

int runOnRealHost(int argc, char** argv, const char* module, void (*program)()) {
    // Before anything is opened: a closed standard input is an input that has ended,
    // never the program's own pipe or file.
    openClosedStandardDescriptors();
    const char* invoked = argc > 0 ? argv[0] : "program";
    // Whatever fails before the program (too little memory to start at all), the
    // terminal is given back and the run ends with a line, never an abort.
    try {
        // The command tail in the PC's characters, as typed keys are.
        std::vector<std::string> arguments = argumentsInCp437(
            argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{},
            localeCharset());
        std::string name = module;  // the module's name in lower case is the program's
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        RealHost host(module, name);
        try {
            host.start();
        } catch (...) {
            host.finish();
            throw;
        }
        return runOnStartedHost(host, arguments, invoked, module, program);
    } catch (...) {
        return unexpectedEnd(invoked);
    }
}

}  // namespace kel
