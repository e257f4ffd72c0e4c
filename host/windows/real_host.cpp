// The real host on Windows: the console, the tone output, the performance counter and
// the Windows file system behind the seam; Ctrl-C and Ctrl-Break end the program as
// SIGINT ends it on Linux.
#include "host/real_host.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/runtime.h"
#include "host/bell_output.h"
#include "host/composed_host.h"
#include "host/cp437.h"
#include "host/diagnostic_line.h"
#include "host/exit_cleanup.h"
#include "host/files.h"
#include "host/sample_output.h"
#include "host/speaker.h"
#include "host/windows/audio_waveout.h"
#include "host/windows/console.h"
#include "host/windows/sound_request.h"

namespace kel {
namespace {

// The exit codes of an end by the console's control events: as the signals that stand
// for them on Linux (SIGINT for Ctrl-C and Ctrl-Break, SIGHUP for a closed console).
constexpr int interruptExit = 128 + 2;
constexpr int hangUpExit = 128 + 1;
// How long the control handler leaves the program to end by itself before it ends it.
constexpr DWORD interruptGraceMs = 3000;

std::atomic<int> interruptCode{0};
std::atomic<DWORD> interruptEventType{0};
HANDLE interruptEvent = nullptr;
std::atomic<WinConsole*> activeConsole{nullptr};
std::atomic<DiagnosticLine*> activeDiagnostic{nullptr};

// What ended the run, for its diagnostic line.
const char* interruptName(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT: return "Ctrl-C";
        case CTRL_BREAK_EVENT: return "Ctrl-Break";
        default: return "the console's closing";
    }
}

// The line of an end by a control event, once the console is the shell's again.
void noteInterruptedEnd() {
    if (DiagnosticLine* line = activeDiagnostic.exchange(nullptr))
        line->writeEndBy(interruptName(interruptEventType.load()));
}

BOOL WINAPI onControl(DWORD type) {
    int code = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? interruptExit : hangUpExit;
    int none = 0;
    if (interruptCode.compare_exchange_strong(none, code)) interruptEventType.store(type);
    SetEvent(interruptEvent);
    // The program ends at its next step. Should it not, it is ended here, with the
    // console as it was.
    Sleep(interruptGraceMs);
    if (WinConsole* console = activeConsole.load()) console->abandon();
    noteInterruptedEnd();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(interruptCode.load()));
    return TRUE;
}

// The program's name as the user types it: its module's name in lower case.
std::string programName(const char* module) {
    std::string name = module;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The line about a sound request that gives no sound, on standard error once the console
// is handed back.
void reportNoSound(const std::string& line) { cleanup::holdSoundLine(line); }

// The parts of the host, made before the host that forwards to them.
struct WindowsParts {
    explicit WindowsParts(const char* module);

    DiagnosticLine diagnosticLine;  // the line of every end but the normal one
    WinConsole console;
    Speaker speaker;
    HostFiles files{"", ""};
};

WindowsParts::WindowsParts(const char* module)
    : diagnosticLine(module),
      speaker(windowsOpenersFor(
          windowsSoundRequestOf(std::getenv(soundVariable), remoteSession()), programName(module),
          samplesTo(
              [] { return openWaveOutput(SampleTiming::wantedRate, SampleTiming::bufferSeconds); }),
          [this]() -> std::unique_ptr<ToneOutput> {
              if (!console.hasBell()) return nullptr;
              return bellOutput([this] { console.ringBell(); });
          },
          &reportNoSound)) {}

class RealHost : private WindowsParts, public ComposedHost<WinConsole> {
public:
    explicit RealHost(const char* module)
        : WindowsParts(module), ComposedHost({diagnosticLine, console, speaker, files}) {
        activeDiagnostic.store(&diagnosticLine);
    }

    void start() {
        interruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Waits and tones are timed to the millisecond, not to the 15.6 ms tick.
        timeBeginPeriod(1);
        console.start(interruptEvent);
        activeConsole.store(&console);
        // Whatever the parent set (Ctrl-C ignored, a process group of its own), an
        // operator can always stop a run.
        SetConsoleCtrlHandler(nullptr, FALSE);
        SetConsoleCtrlHandler(onControl, TRUE);
        speaker.start();
    }

private:
    // After Ctrl-C or Ctrl-Break: the speaker silent, no partial file, the console as it
    // was, and the exit code of the signal.
    void checkpoint() override {
        int code = interruptCode.load();
        if (code == 0) return;
        speaker.shutdown();
        files.discardAll();
        console.abandon(true);
        noteInterruptedEnd();
        finished();
        ExitProcess(static_cast<UINT>(code));
    }

    void finished() override {
        activeConsole.store(nullptr);
        activeDiagnostic.store(nullptr);
        if (ended_) return;
        ended_ = true;
        timeEndPeriod(1);
    }

    bool ended_ = false;
};

// The arguments after the program's name, from the command line as Windows keeps it
// (UTF-16), each character in code page 437 ("?" for one the code page lacks).
std::vector<std::string> commandArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return arguments;
    for (int i = 1; i < count; ++i) {
        std::string argument;
        for (const wchar_t* p = words[i]; *p; ++p) {
            char32_t codePoint = *p;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            }
            int code =
                codePoint < 0x80 ? static_cast<int>(codePoint) : cp437FromCodePoint(codePoint);
            argument += static_cast<char>(code < 0 ? '?' : code);
        }
        arguments.push_back(std::move(argument));
    }
    LocalFree(words);
    return arguments;
}

}  // namespace

int runOnRealHost(int argc, char** argv, const char* module, void (*program)()) {
    RealHost host(module);
    host.start();
    return runOnStartedHost(host, commandArguments(), argc > 0 ? argv[0] : "program", module,
                            program);
}

}  // namespace kel
