// flag's move over arbitrary message files. Either the run ends normally and the
// traffic file is, line for line, the message from its first DE line on with a refile
// marker directly above the first DE line and every later one that holds " NR ", four
// empty lines before each end line and no blank line; or it ends with the failure
// report and no traffic file (an empty one left from before stays as it was). The
// message file is never changed and no temporary file is left behind.
//
// Input: one control byte (block size 1 to 7, or with bit 40h 60 to 234, so that whole
// runs of lines are copied from the block; the top bit leaves an empty traffic file
// in place before the run), then the message file. A message with more than four alarm
// lines is turned away unrun (maxAlarms).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/runtime.h"
#include "flag/flag.h"
#include "tests/fuzz/reference.h"
#include "tests/support/test_host.h"

namespace kel::fuzz {
namespace {

bool beginsWith(const std::string& line, const char* start) { return line.rfind(start, 0) == 0; }

bool isBlank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

bool flagAlarms(const std::string& line) {
    static const char* pairs[] = {"Z ", "ZZ", "O ", "OO", "P ", "PP"};
    bool pair = false;
    for (const char* p : pairs) pair = pair || (line.size() >= 2 && line.compare(0, 2, p) == 0);
    if (!pair) return false;
    Number column = referenceNumber(line.size() > 3 ? line.substr(3, 3) : "");
    return std::nearbyint(column.value) != 0;
}

// Messages with more alarms are turned away, so that the fuzzer does not grow its corpus
// towards them: an alarm sounds and waits as it does whatever alarms came before it, and
// the tones of one Flash alarm (about 150 over three seconds) cost more than all the
// rest of a run.
constexpr int maxAlarms = 4;

struct Expected {
    int failure = 0;  // the failure report's number, or 0 for a normal end
    std::vector<std::string> traffic;
    int alarms = 0;
};

// The move as the rules give it, on the reference reading of the message.
Expected expectedMove(const Bytes& message) {
    Expected out;
    ReferenceReader reader(message);
    Read line;
    do {
        line = reader.readLine();  // towards the first DE line, without an end test
        if (line.failure) return {line.failure, {}, 0};
    } while (!beginsWith(line.text, "DE "));
    out.traffic = {"*** ", line.text};
    while (!reader.atEnd()) {
        line = reader.readLine();
        if (line.failure) return {line.failure, {}, out.alarms};
        const std::string& t = line.text;
        if (flagAlarms(t)) ++out.alarms;
        if (beginsWith(t, "DE ") && t.find(" NR ") != std::string::npos)
            out.traffic.push_back("*** ");
        if (isBlank(t)) continue;
        if (beginsWith(t, "NNNN")) out.traffic.insert(out.traffic.end(), 4, "");
        out.traffic.push_back(t);
    }
    return out;
}

// The rules of a traffic file, checked on the lines the reference expects.
void checkTrafficRules(const std::vector<std::string>& traffic, const Bytes& input) {
    if (traffic.size() < 2 || traffic[0] != "*** " || !beginsWith(traffic[1], "DE "))
        violated("the traffic starts with a marker and the first DE line", "", input);
    for (std::size_t k = 2; k < traffic.size(); ++k) {
        const std::string& t = traffic[k];
        if (beginsWith(t, "DE ") && t.find(" NR ") != std::string::npos && traffic[k - 1] != "*** ")
            violated("a marker directly above each DE line with NR", visible(t), input);
        if (beginsWith(t, "NNNN")) {
            for (std::size_t e = 1; e <= 4; ++e) {
                if (k < e || !traffic[k - e].empty())
                    violated("four empty lines before each end line", visible(t), input);
            }
        }
        if (isBlank(t) && !t.empty()) violated("no blank line", visible(t), input);
        if (t.empty()) {
            std::size_t end = k;
            while (end < traffic.size() && traffic[end].empty()) ++end;
            if (end == traffic.size() || !beginsWith(traffic[end], "NNNN"))
                violated("empty lines only before an end line", std::to_string(k), input);
            k = end - 1;
        }
    }
}

}  // namespace
}  // namespace kel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel::fuzz;
    if (size == 0 || size > 65536) return 0;
    const std::uint8_t control = data[0];
    const bool emptyBefore = control & 0x80;
    const Bytes message(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Expected want = expectedMove(message);
    if (want.alarms > maxAlarms) return -1;

    kel::test::TestHost host(kel::test::TestHost::InMemory{});
    host.install();
    host.block = control & 0x40 ? 60 + control % 7 * 29 : control % 7 + 1;
    host.inputTerminal = false;
    host.outputTerminal = false;
    host.recordScreens = false;
    host.recordTones = false;
    host.writeFile("EXCH\\M42.M$", message);
    if (emptyBefore) host.writeFile("TFC\\&KE42", "");
    int code = host.run(kel::flagProgram, {"42"}, kel::flagModule);

    if (host.readFile("EXCH\\M42.M$") != message)
        violated("the message file is unchanged", "", message);
    if (!host.temporaryFiles().empty()) violated("no temporary file is left", "", message);

    if (want.failure) {
        if (code != 255 ||
            !kel::test::endsWithReportLine(host.output, kel::failureMessage(want.failure), "FLAG"))
            violated("the failure report with the reference's failure",
                     "exit " + std::to_string(code) + ", expected failure " +
                         std::to_string(want.failure) + ", output: " + visible(host.output),
                     message);
        if (emptyBefore ? !host.exists("TFC\\&KE42") || !host.readFile("TFC\\&KE42").empty()
                        : host.exists("TFC\\&KE42"))
            violated("no traffic file after the failure report", "", message);
        return 0;
    }

    checkTrafficRules(want.traffic, message);
    if (code != 0)
        violated("a normal end", "exit " + std::to_string(code) + " " + visible(host.output),
                 message);
    if (!host.exists("TFC\\&KE42")) violated("the traffic file exists", "", message);
    Bytes expected;
    for (const std::string& line : want.traffic) expected += line + "\r\n";
    Bytes got = host.readFile("TFC\\&KE42");
    if (got != expected) {
        std::size_t k = 0;
        while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
        violated("the traffic file is the reference's, line for line",
                 "first difference at byte " + std::to_string(k) + " of " +
                     std::to_string(got.size()) + " (expected " + std::to_string(expected.size()) +
                     ")",
                 message);
    }
    // Each alarm is followed by a one-second wait, and the move by three seconds.
    if (host.now() < want.alarms + 3 - 1e-6)
        violated("a one-second wait after every alarm",
                 std::to_string(want.alarms) + " alarms in " + std::to_string(host.now()) + " s",
                 message);
    return 0;
}
