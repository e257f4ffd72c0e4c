// Every file step of flag and kvt made to fail in turn. A clean run is recorded step by
// step; then the k-th step fails, for every k and every errno of the table, and the run
// must end as its place in the program says (a panel, or the failure report with the
// failure the errno maps to), with the right exit code and nothing lost: the file read
// unchanged, no partial traffic or transfer file, no temporary file, an earlier file of
// the same name as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "flag/flag.h"
#include "kvt/kvt.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::endsWithReportLine;
using test::rowText;
using test::TestHost;

struct Step {
    FileStep step;
    std::string path;
};

const char* stepName(FileStep step) {
    switch (step) {
        case FileStep::openRead: return "openRead";
        case FileStep::openWrite: return "openWrite";
        case FileStep::create: return "create";
        case FileStep::read: return "read";
        case FileStep::write: return "write";
        case FileStep::flush: return "flush";
        case FileStep::close: return "close";
        case FileStep::check: return "check";
        case FileStep::publish: return "publish";
        case FileStep::checkPublished: return "checkPublished";
        case FileStep::syncDirectory: return "syncDirectory";
    }
    return "?";
}

// The last component of a host path (backslashes separate on Windows).
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// The failure number each refusal is to the programs, step by step.
int expectedFailure(int error, FileStep step) {
    switch (error) {
        case EACCES: return pathFileAccessError;
        case EIO: return deviceIoError;
        case EMFILE: return tooManyFiles;
        case ENOSPC:
            return step == FileStep::openWrite || step == FileStep::create ? tooManyFiles
                                                                           : diskFull;
    }
    return 0;
}

// The errnos tried at a step: a full disk only where something is written, too many
// files only where something is opened.
std::vector<int> errorsFor(FileStep step) {
    bool opens =
        step == FileStep::openRead || step == FileStep::openWrite || step == FileStep::create;
    bool writes = step != FileStep::openRead && step != FileStep::read;
    std::vector<int> errors = {EIO, EACCES};
    if (writes) errors.push_back(ENOSPC);
    if (opens) errors.push_back(EMFILE);
    return errors;
}

// How a run ends.
enum class End {
    normal,         // exit 0 with the output file complete
    failureReport,  // exit 255, the report line with the mapped failure
    flagPrmPanel,   // flag's "FLG.PRM NOT FOUND"
    messagePanel,   // flag's "FILE NOT FOUND " for the message
    installPanel,   // kvt's "FLG.PRM FILE NOT FOUND "
    trafficPanel,   // kvt's "FILE NOT FOUND" for the traffic
    transferPanel,  // kvt's transfer path " NOT FOUND" and the stop report
};

struct Scenario {
    const char* label;
    void (*program)();
    std::vector<std::string> arguments;
    const char* module;
    std::string input;    // the file the program reads and must leave as it was
    std::string output;   // the file it writes
    std::string earlier;  // what stands at output before the run ("" with earlierExists)
    bool earlierExists;
    std::function<End(const Step&, int occurrence)> endFor;
};

const std::string message =
    "HEADER\r\nDE STATION\r\nPP 123\r\n\r\nTEXT OF THE MESSAGE\r\nNNNN\r\n"
    "DE STATION NR 7\r\nZZ 045\r\nNNNN\r\n";
const std::string traffic =
    "DE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\nDE STATION NR 7\r\nZZ 045\r\n"
    "\r\n\r\n\r\n\r\nNNNN\r\n";

End flagEnd(const Step& s, int occurrence) {
    if (nameOf(s.path) == "FLG.PRM")
        return s.step == FileStep::openRead ? End::flagPrmPanel : End::failureReport;
    // The message is probed first (its panel), opened again for the move (the report).
    if (nameOf(s.path) == "M42.M$" && s.step == FileStep::openRead && occurrence == 0)
        return End::messagePanel;
    // A traffic file that cannot be probed counts as not yet moved: the move goes on.
    if (nameOf(s.path) == "&KE42" && s.step == FileStep::openRead) return End::normal;
    return End::failureReport;
}

End kvtEnd(const Step& s, int) {
    if (nameOf(s.path) == "FLG.PRM") return End::installPanel;
    if (nameOf(s.path) == "&KE42" && s.step == FileStep::openRead) return End::trafficPanel;
    if (s.step == FileStep::openWrite || s.step == FileStep::create) return End::transferPanel;
    return End::failureReport;
}

std::vector<Scenario> scenarios() {
    return {
        {"flag", flagProgram, {"42"}, flagModule, "EXCH/M42.M$", "TFC/&KE42", "", false, flagEnd},
        {"flag over an empty traffic file",
         flagProgram,
         {"42"},
         flagModule,
         "EXCH/M42.M$",
         "TFC/&KE42",
         "",
         true,
         flagEnd},
        {"kvt", kvtProgram, {"&KE42"}, kvtModule, "TFC/&KE42", "EXCH/&KE42.R", "", false, kvtEnd},
        {"kvt over an earlier transfer file",
         kvtProgram,
         {"&KE42"},
         kvtModule,
         "TFC/&KE42",
         "EXCH/&KE42.R",
         "EARLIER TRANSFER\r\n",
         true,
         kvtEnd},
    };
}

void prepare(TestHost& host, const Scenario& s) {
    host.block = 16;  // several reads and writes per file
    host.inputTerminal = false;
    host.outputTerminal = false;
    host.install();
    host.writeFile(s.input, s.program == flagProgram ? message : traffic);
    if (s.earlierExists) host.writeFile(s.output, s.earlier);
}

void expectEnd(const TestHost& host, int code, End end, int failure, const Scenario& s,
               const std::string& label) {
    // flag's panels clear the screen after their key: they are read as the key wait found them.
    const Screen& screen = host.keyWaits.empty() ? host.screen : host.keyWaits.back();
    switch (end) {
        case End::normal:
            EXPECT_EQ(code, 0) << label << host.output;
            EXPECT_EQ(host.output.find(" at address "), std::string::npos) << label << host.output;
            return;
        case End::failureReport:
            EXPECT_EQ(code, 255) << label;
            EXPECT_TRUE(endsWithReportLine(host.output, failureMessage(failure), s.module))
                << label << " expected \"" << failureMessage(failure)
                << "\", output: " << host.output;
            return;
        case End::flagPrmPanel:
            EXPECT_EQ(rowText(screen, 10).substr(32, 17), "FLG.PRM NOT FOUND") << label;
            break;
        case End::messagePanel:
            EXPECT_EQ(rowText(screen, 10).substr(32, 15), "FILE NOT FOUND ") << label;
            EXPECT_EQ(rowText(screen, 14).substr(0, 43),
                      "EXCH\\M42.M$ NOT FOUND, CHECK MESSAGE NUMBER")
                << label;
            break;
        case End::installPanel:
            EXPECT_EQ(rowText(screen, 12).substr(29, 23), "FLG.PRM FILE NOT FOUND ") << label;
            break;
        case End::trafficPanel:
            EXPECT_EQ(rowText(screen, 12).substr(27, 14), "FILE NOT FOUND") << label;
            EXPECT_EQ(rowText(screen, 15).substr(24, 9), "TFC\\&KE42") << label;
            break;
        case End::transferPanel:
            // The frame's side stands over the last letter.
            EXPECT_EQ(rowText(screen, 12).substr(24, 21), "EXCH\\&KE42.R NOT FOUN") << label;
            EXPECT_TRUE(endsWithReportLine(host.output, "STOP", s.module)) << label << host.output;
            break;
    }
    EXPECT_EQ(code, 0) << label << host.output;
}

TEST(Faults, EveryFileStepFailsInTurnAndNothingIsLost) {
    int injected = 0;
    for (const Scenario& s : scenarios()) {
        // The clean run, step by step.
        std::vector<Step> steps;
        std::string complete;
        {
            TestHost host;
            prepare(host, s);
            host.fault() = [&steps](FileStep step, const std::string& path) {
                steps.push_back({step, path});
                return 0;
            };
            ASSERT_EQ(host.run(s.program, s.arguments, s.module), 0) << s.label << host.output;
            complete = host.readFile(s.output);
            ASSERT_FALSE(complete.empty()) << s.label;
        }
        std::vector<FileStep> kinds;
        for (const Step& step : steps) kinds.push_back(step.step);
        for (FileStep kind : {FileStep::openRead, FileStep::openWrite, FileStep::create,
                              FileStep::read, FileStep::write, FileStep::flush, FileStep::close,
                              FileStep::publish, FileStep::syncDirectory}) {
            if (kind == FileStep::syncDirectory && !HostFiles::syncsDirectories()) continue;
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end())
                << s.label << " never reaches step " << stepName(kind);
        }

        for (std::size_t k = 0; k < steps.size(); ++k) {
            int occurrence = 0;
            for (std::size_t j = 0; j < k; ++j)
                occurrence += steps[j].step == steps[k].step && steps[j].path == steps[k].path;
            End end = s.endFor(steps[k], occurrence);
            for (int error : errorsFor(steps[k].step)) {
                std::string label = std::string(s.label) + ": step " + std::to_string(k) + " " +
                                    stepName(steps[k].step) + " " + nameOf(steps[k].path) +
                                    " fails with " + std::strerror(error) + ": ";
                TestHost host;
                prepare(host, s);
                std::size_t count = 0;
                host.fault() = [&count, k, error](FileStep, const std::string&) {
                    return count++ == k ? error : 0;
                };
                int code = host.run(s.program, s.arguments, s.module);
                ++injected;

                expectEnd(host, code, end, expectedFailure(error, steps[k].step), s, label);
                EXPECT_EQ(host.readFile(s.input), s.program == flagProgram ? message : traffic)
                    << label;
                EXPECT_EQ(host.temporaryFiles(), std::vector<std::string>{}) << label;
                // A failure once the file has its name (looked at again there, or its
                // directory synced) fails the close of a file that stands complete.
                if (end == End::normal || steps[k].step == FileStep::checkPublished ||
                    steps[k].step == FileStep::syncDirectory) {
                    EXPECT_EQ(host.readFile(s.output), complete) << label;
                } else if (s.earlierExists) {
                    ASSERT_TRUE(host.exists(s.output)) << label;
                    EXPECT_EQ(host.readFile(s.output), s.earlier) << label;
                } else {
                    EXPECT_FALSE(host.exists(s.output)) << label;
                }
            }
        }
    }
    std::cout << "[ faults   ] " << injected << " faults injected\n";
}

// Found by the numberValue fuzz target: the leading zeros of an exponent counted towards
// its digit limit, so that 1E0000000005 read as 1.
TEST(HostileText, ExponentWithManyLeadingZeros) {
    TestHost host;
    std::vector<std::pair<Text, double>> results;
    host.run(
        [&] {
            for (const char* text :
                 {"1E0000000005", "1E-00000000002", "2D 0 0 0 0 0 0 0 0 3", "1E00000000000"})
                results.push_back({text, numberValue(text)});
        },
        {}, "TEST");
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].second, 1e5);
    EXPECT_EQ(results[1].second, 1e-2);
    EXPECT_EQ(results[2].second, 2e3);
    EXPECT_EQ(results[3].second, 1);
}

}  // namespace
}  // namespace kel
