// The diagnostic line of an end other than the normal one, as every real host writes
// it: held from the moment the program's end hands it over (Host::diagnostic) until the
// terminal or console is the shell's again, then one line on standard error, unless
// that is the terminal. The same choice and the same prefix serve the line of an end by
// a signal (host/exit_cleanup.h), which a handler writes at once.
#pragma once

#include <string>

namespace kel {

class DiagnosticLine {
public:
    // module: the program's module name ("FLAG"); its lines start "flag: ". Looks once
    // whether standard error is the terminal.
    explicit DiagnosticLine(const char* module);

    void hold(const std::string& line) { line_ = line; }
    // Once the terminal is handed back: the line about the sound (host/exit_cleanup.h),
    // then the line held, if any; each is written only once. afterText: the cursor was
    // left after text on its row.
    void write(bool afterText = false);
    // An end that the host itself makes (the console's Ctrl-C, Ctrl-Break or closing):
    // "flag: ended by " and what ended it, at once.
    void writeEndBy(const std::string& what);

private:
    std::string prefix_;
    std::string line_;
};

}  // namespace kel
