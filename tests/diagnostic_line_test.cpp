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

// One end of a program on the test host: its exit code and the line that the host is
// handed for standard error, with "@" standing for the scratch directory that the DOS
// names map into.
struct EndCase {
    const char* label;
    std::function<void(TestHost&)> setup;
    std::vector<std::string> arguments;
    int exitCode;
    std::string line;
};

void runCases(void (*program)(), const char* module, const std::vector<EndCase>& cases) {
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.label);
        TestHost host;
        host.inputTerminal = false;  // the reports' key waits are not the subject here
        host.keyAt(1, "x");          // a key for flag's panels
        c.setup(host);
        EXPECT_EQ(host.run(program, c.arguments, module), c.exitCode);
        std::string line = c.line;
        for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at))
            line.replace(at, 1, host.dir()), at += host.dir().size();
        EXPECT_EQ(host.errorLine, line);
    }
}

const char* message = "DE KE 42\r\nRR 0123\r\nNNNN\r\n";

TEST(DiagnosticLine, EachEndOfFlag) {
    runCases(
        flagProgram, flagModule,
        {
            {"the normal end says nothing",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("EXCH/M42.M$", message);
             },
             {"42"},
             0,
             ""},
            {"syntax panel", [](TestHost& h) { h.install(); }, {}, 0, "flag: no message number"},
            {"parameter-file panel",
             [](TestHost&) {},
             {"42"},
             0,
             "flag: FLG.PRM not found: File not found: FLG.PRM (@/FLG.PRM): No such file or "
             "directory"},
            {"message-not-found panel",
             [](TestHost& h) { h.install(); },
             {"42"},
             0,
             "flag: message file not found: File not found: EXCH\\M42.M$ (@/EXCH/M42.M$): "
             "No such file or directory"},
            {"already-moved panel: the traffic file it shows",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("EXCH/M42.M$", message);
                 h.writeFile("TFC/&KE42", "DE\r\n");
             },
             {"42"},
             0,
             "flag: already moved: TFC\\&KE42 (@/TFC/&KE42)"},
            {"failure report: the traffic directory missing",
             [](TestHost& h) {
                 h.install("TRAFFIC");
                 h.writeFile("EXCH/M42.M$", message);
                 std::filesystem::remove(h.path("TRAFFIC"));
             },
             {"42"},
             255,
             "flag: Path not found: TRAFFIC\\&KE42 (@/TRAFFIC/&KE42): No such file or directory"},
            // The probe of the traffic file was refused before; those words are not this
            // failure's.
            {"failure report: a message without a DE line, no words of the host",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("EXCH/M42.M$", "RR\r\n");
             },
             {"42"},
             255,
             "flag: Input past end of file: EXCH\\M42.M$ (@/EXCH/M42.M$)"},
            {"failure report: no file concerned",
             [](TestHost& h) { h.install(); },
             {"9E9"},
             255,
             "flag: Overflow"},
            {"failure report: a full disk",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("EXCH/M42.M$", message);
                 h.fault() = [](FileStep step, const std::string&) {
                     return step == FileStep::flush ? ENOSPC : 0;
                 };
             },
             {"42"},
             255,
             "flag: Disk full: TFC\\&KE42 (@/TFC/&KE42): No space left on device"},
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
            {"the normal end says nothing",
             traffic("DE KE 42\r\nRR 1\r\nNNNN\r\n"),
             {"&KE42"},
             0,
             ""},
            {"missing-name panel", [](TestHost&) {}, {}, 0, "kvt: destination file name omitted"},
            {"installation panel: no FLG.PRM",
             [](TestHost&) {},
             {"&KE42"},
             0,
             "kvt: FLG.PRM not found: File not found: FLG.PRM (@/FLG.PRM): No such file or "
             "directory"},
            {"installation panel: two entries only",
             [](TestHost& h) { h.writeFile("FLG.PRM", "A\r\nTFC\r\n"); },
             {"&KE42"},
             0,
             "kvt: FLG.PRM not found: Input past end of file: FLG.PRM (@/FLG.PRM)"},
            {"traffic-not-found panel",
             [](TestHost& h) { h.install(); },
             {"&ke42"},
             0,
             "kvt: traffic file not found: File not found: TFC\\&KE42 (@/TFC/&KE42): "
             "No such file or directory"},
            // The name shows its bytes as the PC's characters, an escape as its arrow.
            {"traffic-not-found panel: a refused name",
             [](TestHost& h) { h.install(); },
             {"&KE\x1b"
              "42"},
             0,
             "kvt: traffic file not found: Bad file name: TFC\\&KE\xe2\x86\x90"
             "42 (@/TFC/&KE\x1b"
             "42)"},
            {"refile panel: the traffic file it shows",
             traffic("*** \r\nDE KE 42\r\n"),
             {"&KE42"},
             0,
             "kvt: not refiled: TFC\\&KE42 (@/TFC/&KE42)"},
            {"transfer-not-opened panel and the stop report",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("TFC/&KE42", "DE KE 42\r\n");
                 std::filesystem::remove(h.path("EXCH"));
             },
             {"&KE42"},
             0,
             "kvt: transfer file not opened: Path not found: EXCH\\&KE42.R (@/EXCH/&KE42.R): "
             "No such file or directory"},
            {"failure report: a write refused",
             [](TestHost& h) {
                 h.install();
                 h.writeFile("TFC/&KE42", "DE KE 42\r\n");
                 h.fault() = [](FileStep step, const std::string&) {
                     return step == FileStep::write || step == FileStep::flush ? EIO : 0;
                 };
             },
             {"&KE42"},
             255,
             "kvt: Device I/O error: EXCH\\&KE42.R (@/EXCH/&KE42.R): Input/output error"},
        });
}

}  // namespace
}  // namespace kel
