#include "tools/tool_main.h"

#include <csignal>
#include <iostream>

#include "host/exit_cleanup.h"

namespace kel::tools {

namespace {

#ifdef _WIN32
// On Windows a stand-in's temporary file is the one of a dead run once it is stopped,
// and the next writer of that file removes it; Ctrl-C ends the tool as the system ends
// it.
void removeTemporariesOnEndSignals() {}
#else
constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The file being written goes, then the signal ends the tool as it would have.
extern "C" void removeTemporariesAndDie(int signo) {
    cleanup::removeTempFilesNow();
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

// A signal ignored from the start (nohup) stays ignored. A file-size limit is an error
// of the write that meets it, which removes its temporary file, as the programs take it.
void removeTemporariesOnEndSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    for (int signo : endSignals) {
        struct sigaction previous {};
        sigaction(signo, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        for (int other : endSignals) sigaddset(&action.sa_mask, other);
        sigaction(signo, &action, nullptr);
    }
}
#endif

}  // namespace

int toolMain(int argc, char** argv, ToolFunction run) {
    removeTemporariesOnEndSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = run(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : 1;
}

}  // namespace kel::tools
