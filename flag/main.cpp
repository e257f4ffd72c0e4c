/*
 * Answers an information option when the arguments hold one, and otherwise runs flagProgram on the
 * real host, whose result becomes the exit status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "host/program_info.h"
#include "host/real_host.h"

namespace {

constexpr kel::ProgramHelp flagHelp{
    .name = "flag",
    .operand = "NUMBER",
    .purpose =
        "Move the KELMOR message file M<NUMBER>.M$ out of the exchange directory into "
        "the traffic directory as the traffic file &KE<NUMBER>, with a banner and the "
        "alarm for every Flash, Immediate and Priority line. Both directories come "
        "from FLG.PRM in the current directory.",
    .exitStatus =
        "0 on every end of the program's own, panels included; 255 after the "
        "failure report",
};

}  // namespace

int main(int argc, char** argv) {
    // The program's name is left out of the arguments passed on; an answered option ends the run
    // with its own status before flagProgram starts.
    if (auto answered = kel::answerInfoOption({argv + 1, argv + argc}, flagHelp, stdout, stderr))
        return *answered;
    return kel::runOnRealHost(argc, argv, kel::flagModule, kel::flagProgram);
}
