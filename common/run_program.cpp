#include "common/run_program.h"

#include <new>

#include "common/program_end.h"
#include "common/runtime.h"
#include "common/sound.h"
#include "common/textfile.h"

namespace kel {

int runProgram(Host& host, const std::vector<std::string>& arguments, const char* module,
               const std::function<void()>& program) {
    Runtime state;
    RunningProgram running(state);
    state.host = &host;
    state.moduleName = module;
    state.arguments = arguments;
    state.clockStart = host.clockStart();
    host.screenUpdated(state.screen, ScreenMoment::changed);

    int exitCode = 0;
    // The failure report and the ends themselves may fail (a file that cannot be
    // published at the end); each such failure goes to the failure report in turn.
    auto report = [&](Failure failure) {
        for (;;) {
            try {
                failureReport(failure);
            } catch (const ProgramEnd& end) {
                return end.exitCode;
            } catch (const Failure& next) {
                failure = next;
            }
        }
    };
    try {
        try {
            program();
            endProgram();
        } catch (const std::bad_alloc&) {
            state.failedFile = {};
            throw Failure{outOfStringSpace, 0};
        }
    } catch (const ProgramEnd& end) {
        exitCode = end.exitCode;
    } catch (const Failure& failure) {
        exitCode = report(failure);
    } catch (...) {
        // Whatever else goes wrong, nothing half-written is left behind.
        endAllChannels(false);
        silenceTones();
        host.finish();
        throw;
    }
    endAllChannels(false);
    silenceTones();
    if (!state.diagnostic.empty()) host.diagnostic(state.diagnostic);
    host.finish();
    return exitCode;
}

}  // namespace kel
