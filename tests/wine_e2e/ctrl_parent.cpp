// A parent that starts a program with Ctrl-C switched off, as some shells, services and
// launchers do, and survives every console event itself:
//   ctrl_parent ignore|group none|c|break TRIGGER PROGRAM [ARGUMENTS...]
// ignore: SetConsoleCtrlHandler(NULL, TRUE) before the start, which the program
// inherits; group: the program in a process group of its own (CREATE_NEW_PROCESS_GROUP),
// which switches Ctrl-C off in it too. Once the file TRIGGER exists, the parent sends
// Ctrl-C (c) or Ctrl-Break (break) to every process of the console, as the console
// does for the keys; with none, it sends nothing. The exit status is the program's (1
// when it would not start).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL WINAPI survive(DWORD) { return TRUE; }

std::string quoted(const char* argument) { return std::string("\"") + argument + "\""; }

// A console event delivered as the console delivers it: a thread started in the process
// at the system's control routine, which honours the process's switch for Ctrl-C and
// runs its handlers. (Under Wine a Ctrl-C typed on the terminal reaches only the
// process in its foreground, and Ctrl-Break none at all.)
bool sendEvent(HANDLE process, DWORD event) {
    FARPROC routine = nullptr;
    for (const char* module : {"kernelbase.dll", "kernel32.dll"}) {
        if (HMODULE loaded = GetModuleHandleA(module)) routine = GetProcAddress(loaded, "CtrlRoutine");
        if (routine) break;
    }
    if (!routine) return false;
    HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                       reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                           reinterpret_cast<void*>(routine)),
                                       reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0,
                                       nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: ctrl_parent ignore|group none|c|break TRIGGER PROGRAM [ARGS...]\n");
        return 2;
    }
    bool group = std::strcmp(argv[1], "group") == 0;
    bool sendC = std::strcmp(argv[2], "c") == 0;
    bool sendBreak = std::strcmp(argv[2], "break") == 0;
    const char* trigger = argv[3];
    SetConsoleCtrlHandler(survive, TRUE);
    if (!group) SetConsoleCtrlHandler(nullptr, TRUE);

    std::string line = quoted(argv[4]);
    for (int i = 5; i < argc; ++i) line += " " + quoted(argv[i]);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                        group ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "ctrl_parent: cannot start %s: error %lu\n", argv[4], GetLastError());
        return 1;
    }
    if (sendC || sendBreak) {
        while (WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT) {
            if (GetFileAttributesA(trigger) != INVALID_FILE_ATTRIBUTES) {
                DWORD event = sendC ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
                if (!sendEvent(child.hProcess, event))
                    std::fprintf(stderr, "ctrl_parent: cannot send the event: error %lu\n",
                                 GetLastError());
                break;
            }
        }
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    return static_cast<int>(code);
}
