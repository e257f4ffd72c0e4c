#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "flag/flag.h"
#include "kvt/kvt.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

// The words of each end. That every panel has its line is the panel's own rule (its
// table cannot be made without its name, tests/panel_test.cpp); here each line is read
// as a script or a log reads it.
//
// One end of a program on the test host: its exit code and the line that the host is
// handed for standard error, with "@" standing for the scratch directory that the DOS
// names map into.
struct EndCase {
    const char* label;
    // Runs on the fresh host just before the program. It is a std::function and not a plain
    // pointer because some setups capture the bytes they write.
    std::function<void(TestHost&)> setup;
    std::vector<std::string> arguments;
    int exitCode;
    // An empty string means that the host must be handed no line at all. Every "@" is replaced, so
    // a literal one cannot be expected here.
    std::string line;
};

// Gives each case a host of its own, so files, keys and faults from one case cannot reach the
// next. The checks are EXPECTs, so a mismatch in one row still lets the later rows run.
void runCases(void (*program)(), const char* module, const std::vector<EndCase>& cases) {
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestHost host;
        host.inputTerminal = false;  // the reports' key waits are not the subject here
        host.keyAt(1, "x");          // a key for flag's panels
        // Comes after the defaults above, so a case may override them, and before the run, which
        // needs the files and the fault in place.
        c.setup(host);
        EXPECT_EQ(host.run(program, c.arguments, module), c.exitCode);
        std::string line = c.line;
        // The search resumes after the inserted directory, so an "@" within the directory's own
        // name is not expanded again and the loop ends. "(@/FLG.PRM)" becomes "(DIR/FLG.PRM)", DIR
        // being this host's scratch directory.
        for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
            line.replace(at, 1, host.dir()), at += host.dir().size();
        EXPECT_EQ(host.errorLine, line);
    }
}

// Holds the DE line that flag needs: the case that writes a message without one runs past the end
// of the file instead.
const char* message = "DE KE 42\r\nRR 0123\r\nNNNN\r\n";

TEST(DiagnosticLine, EachEndOfFlag) {
    runCases(
        flagProgram, flagModule,
        {
            {.label = "the normal end says nothing",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("EXCH/M42.M$", message);
                 },
             .arguments = {"42"},
             .exitCode = 0,
             .line = ""},
            {.label = "syntax panel",
             .setup = [](TestHost& h) { h.install(); },
             .arguments = {},
             .exitCode = 0,
             .line = "flag: no message number"},
            {.label = "parameter-file panel",
             .setup = [](TestHost&) {},
             .arguments = {"42"},
             .exitCode = 0,
             .line = "flag: FLG.PRM not found in @: see \"FLG.PRM on the host\" in the README "
                     "for how a site is made"},
            // Found but refused: the host's words, not "not found".
            {.label = "parameter-file panel: FLG.PRM refused",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.fault() = [](FileStep step, const std::string&) {
                         return step == FileStep::openRead ? EACCES : 0;
                     };
                 },
             .arguments = {"42"},
             .exitCode = 0,
             .line = "flag: FLG.PRM not found: Path/File access error: FLG.PRM (@/FLG.PRM): "
                     "Permission denied"},
            {.label = "message-not-found panel",
             .setup = [](TestHost& h) { h.install(); },
             .arguments = {"42"},
             .exitCode = 0,
             .line = "flag: message file not found: File not found: EXCH\\M42.M$ (@/EXCH/M42.M$): "
                     "No such file or directory"},
            {.label = "already-moved panel: the traffic file it shows",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("EXCH/M42.M$", message);
                     h.writeFile("TFC/&KE42", "DE\r\n");
                 },
             .arguments = {"42"},
             .exitCode = 0,
             .line = "flag: already moved: TFC\\&KE42 (@/TFC/&KE42)"},
            {.label = "failure report: the traffic directory missing",
             .setup =
                 [](TestHost& h) {
                     h.install("TRAFFIC");
                     h.writeFile("EXCH/M42.M$", message);
                     std::filesystem::remove(h.path("TRAFFIC"));
                 },
             .arguments = {"42"},
             .exitCode = 255,
             .line = "flag: Path not found: TRAFFIC\\&KE42 (@/TRAFFIC/&KE42): No such file or "
                     "directory"},
            // The probe of the traffic file was refused before; those words are not this
            // failure's.
            {.label = "failure report: a message without a DE line, no words of the host",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("EXCH/M42.M$", "RR\r\n");
                 },
             .arguments = {"42"},
             .exitCode = 255,
             .line = "flag: Input past end of file: EXCH\\M42.M$ (@/EXCH/M42.M$)"},
            {.label = "failure report: no file concerned",
             .setup = [](TestHost& h) { h.install(); },
             .arguments = {"9E9"},
             .exitCode = 255,
             .line = "flag: Overflow"},
            {.label = "failure report: a full disk",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("EXCH/M42.M$", message);
                     h.fault() = [](FileStep step, const std::string&) {
                         return step == FileStep::flush ? ENOSPC : 0;
                     };
                 },
             .arguments = {"42"},
             .exitCode = 255,
             .line = "flag: Disk full: TFC\\&KE42 (@/TFC/&KE42): No space left on device"},
        });
}

TEST(DiagnosticLine, EachEndOfKvt) {
    auto traffic = [](const char* bytes) {
        return [bytes](TestHost& h) {
            h.install();
            h.writeFile("TFC/&KE42", bytes);
        };
    };
    runCases(
        kvtProgram, kvtModule,
        {
            {.label = "the normal end says nothing",
             .setup = traffic("DE KE 42\r\nRR 1\r\nNNNN\r\n"),
             .arguments = {"&KE42"},
             .exitCode = 0,
             .line = ""},
            {.label = "missing-name panel",
             .setup = [](TestHost&) {},
             .arguments = {},
             .exitCode = 0,
             .line = "kvt: destination file name omitted"},
            {.label = "installation panel: no FLG.PRM",
             .setup = [](TestHost&) {},
             .arguments = {"&KE42"},
             .exitCode = 0,
             .line = "kvt: FLG.PRM not found in @: see \"FLG.PRM on the host\" in the README "
                     "for how a site is made"},
            {.label = "installation panel: two entries only",
             .setup = [](TestHost& h) { h.writeFile("FLG.PRM", "A\r\nTFC\r\n"); },
             .arguments = {"&KE42"},
             .exitCode = 0,
             .line = "kvt: FLG.PRM not found: Input past end of file: FLG.PRM (@/FLG.PRM)"},
            {.label = "traffic-not-found panel",
             .setup = [](TestHost& h) { h.install(); },
             .arguments = {"&ke42"},
             .exitCode = 0,
             .line = "kvt: traffic file not found: File not found: TFC\\&KE42 (@/TFC/&KE42): "
                     "No such file or directory"},
            // The name shows its bytes as the PC's characters, an escape as its arrow.
            {.label = "traffic-not-found panel: a refused name",
             .setup = [](TestHost& h) { h.install(); },
             .arguments = {"&KE\x1b"
                           "42"},
             .exitCode = 0,
             .line = "kvt: traffic file not found: Bad file name: TFC\\&KE\xe2\x86\x90"
                     "42 (@/TFC/&KE\x1b"
                     "42)"},
            {.label = "refile panel: the traffic file it shows",
             .setup = traffic("*** \r\nDE KE 42\r\n"),
             .arguments = {"&KE42"},
             .exitCode = 0,
             .line = "kvt: not refiled: TFC\\&KE42 (@/TFC/&KE42)"},
            {.label = "transfer-not-opened panel and the stop report",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("TFC/&KE42", "DE KE 42\r\n");
                     std::filesystem::remove(h.path("EXCH"));
                 },
             .arguments = {"&KE42"},
             .exitCode = 0,
             .line =
                 "kvt: transfer file not opened: Path not found: EXCH\\&KE42.R (@/EXCH/&KE42.R): "
                 "No such file or directory"},
            {.label = "failure report: a write refused",
             .setup =
                 [](TestHost& h) {
                     h.install();
                     h.writeFile("TFC/&KE42", "DE KE 42\r\n");
                     h.fault() = [](FileStep step, const std::string&) {
                         return step == FileStep::write || step == FileStep::flush ? EIO : 0;
                     };
                 },
             .arguments = {"&KE42"},
             .exitCode = 255,
             .line = "kvt: Device I/O error: EXCH\\&KE42.R (@/EXCH/&KE42.R): Input/output error"},
        });
}

}  // namespace
}  // namespace kel
