// kvt's census and copy over arbitrary traffic files. Either the transfer file is the
// summary header, an empty line and then every traffic line unchanged, with the
// header's counts those of a reference count and of the census of the body shipped,
// read back by the programs' own line rules; or a refile marker is left and the run
// ends on the refile panel with no transfer file; or a line is too long to read and the
// run ends with the failure report and no transfer file. A transfer file left from an
// earlier run is replaced only by a complete one; no temporary file is left behind.
//
// Input: one control byte (block size 1 to 7, or with bit 40h 60 to 234, so that whole
// runs of lines are copied from the block; the top bit leaves an earlier transfer
// file in place before the run), then the traffic file &KE42.
#include <cstdint>
#include <string>
#include <vector>

#include "common/line_splitter.h"
#include "common/runtime.h"
#include "common/summary_header.h"
#include "common/traffic_lines.h"
#include "kvt/kvt.h"
#include "tests/fuzz/reference.h"
#include "tests/support/test_host.h"

namespace kel::fuzz {
namespace {

enum class End { transfer, refilePanel, failureReport };

struct Expected {
    End end = End::transfer;
    int failure = 0;
    std::vector<std::string> lines;
    std::string header;
};

// What the run must give, by the reference's reading, census and header.
Expected expectedTransfer(const Bytes& traffic) {
    FileLines read = linesOf(traffic);
    ReferenceCensus census = referenceCensus(read.lines);
    if (census.refused) return {End::refilePanel, 0, {}, {}};
    if (read.failure) return {End::failureReport, read.failure, {}, {}};
    return {End::transfer, 0, read.lines, referenceHeader("&KE42", census)};
}

}  // namespace
}  // namespace kel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel::fuzz;
    if (size == 0 || size > 65536) return 0;
    const std::uint8_t control = data[0];
    const bool earlier = control & 0x80;
    const Bytes traffic(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Bytes earlierTransfer = "EARLIER TRANSFER\r\n";

    kel::test::TestHost host(kel::test::TestHost::InMemory{});
    host.install();
    host.block = control & 0x40 ? 60 + control % 7 * 29 : control % 7 + 1;
    host.inputTerminal = false;
    host.outputTerminal = false;
    host.recordScreens = false;
    host.recordTones = false;
    host.writeFile("TFC\\&KE42", traffic);
    if (earlier) host.writeFile("EXCH\\&KE42.R", earlierTransfer);
    int code = host.run(kel::kvtProgram, {"&KE42"}, kel::kvtModule);

    Expected want = expectedTransfer(traffic);
    if (host.readFile("TFC\\&KE42") != traffic)
        violated("the traffic file is unchanged", "", traffic);
    if (!host.temporaryFiles().empty()) violated("no temporary file is left", "", traffic);
    auto untouched = [&] {
        return earlier ? host.exists("EXCH\\&KE42.R") &&
                             host.readFile("EXCH\\&KE42.R") == earlierTransfer
                       : !host.exists("EXCH\\&KE42.R");
    };

    if (want.end == End::refilePanel) {
        if (code != 0 ||
            kel::test::rowText(host.screen, 10).substr(11, 42) !=
                "TRAFFIC HAS NOT BEEN PROPERLY REFILED YET." ||
            kel::test::rowText(host.screen, 14).substr(9, 37) !=
                "RUN 'TRENDAL' AND REFILE THE TRAFFIC.")
            violated("a refile marker ends on the refile panel",
                     "exit " + std::to_string(code) +
                         " row 10: " + visible(kel::test::trimmedRow(host.screen, 10)),
                     traffic);
        if (!untouched()) violated("no transfer file after the refile panel", "", traffic);
        return 0;
    }
    if (want.end == End::failureReport) {
        if (code != 255 ||
            !kel::test::endsWithReportLine(host.output, kel::failureMessage(want.failure), "KVT"))
            violated("the failure report with the reference's failure",
                     "exit " + std::to_string(code) + " " + visible(host.output.substr(0, 2000)),
                     traffic);
        if (!untouched()) violated("no transfer file after the failure report", "", traffic);
        return 0;
    }

    if (code != 0)
        violated("a normal end", "exit " + std::to_string(code) + " " + visible(host.output),
                 traffic);
    if (!host.exists("EXCH\\&KE42.R")) violated("the transfer file exists", "", traffic);
    Bytes got = host.readFile("EXCH\\&KE42.R");
    Bytes expected = want.header + "\r\n\r\n";
    for (const std::string& line : want.lines) expected += line + "\r\n";
    if (got.compare(0, want.header.size() + 2, want.header + "\r\n") != 0)
        violated(
            "the header's counts are the reference's",
            "got " + visible(got.substr(0, got.find('\r'))) + ", reference " + visible(want.header),
            traffic);
    // What the receiving side reads: the body after the header and its empty line, by the
    // same line rules and census as kvt's own.
    kel::Census shipped;
    const std::size_t body = want.header.size() + 4;
    for (const kel::TextLine& line : kel::splitTextLines(std::string_view(got).substr(
             std::min(body, got.size()))).lines)
        shipped.count(line.text);
    if (kel::summaryHeader("&KE42", shipped) != got.substr(0, got.find('\r')))
        violated("the census of the body shipped gives the header",
                 "shipped " + visible(kel::summaryHeader("&KE42", shipped)) + ", header " +
                     visible(got.substr(0, got.find('\r'))),
                 traffic);
    if (got != expected) {
        std::size_t k = 0;
        while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
        violated("header, empty line, then the traffic line for line",
                 "first difference at byte " + std::to_string(k), traffic);
    }
    return 0;
}
