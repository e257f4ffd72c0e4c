/*
 * Answers a request for program information at once with its own exit code, or else passes the
 * whole run to the host runner and returns its result.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "host/program_info.h"
#include "host/real_host.h"
#include "kvt/kvt.h"

namespace {

constexpr kel::ProgramHelp kvtHelp{
    .name = "kvt",
    .operand = "FILENAME",
    .purpose =
        "Write the refiled traffic file FILENAME (such as '&KE42') of the traffic "
        "directory into the exchange directory as the transfer file FILENAME.R, under "
        "a summary header of its messages by precedence, with a banner and the alarm "
        "for Flash, Immediate and Priority traffic. Both directories come from FLG.PRM "
        "in the current directory.",
    .exitStatus =
        "0 on every end of the program's own (the panels, the stop report); 255 "
        "after the failure report",
};

}  // namespace

int main(int argc, char** argv) {
    // The range skips the program name. The test is for presence, not value, so an answer of 0
    // also ends here.
    if (auto answered = kel::answerInfoOption({argv + 1, argv + argc}, kvtHelp, stdout, stderr))
        return *answered;
    return kel::runOnRealHost(argc, argv, kel::kvtModule, kel::kvtProgram);
}
