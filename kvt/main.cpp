#include <cstdio>
#include <string>
#include <vector>

#include "host/program_info.h"
#include "host/real_host.h"
#include "kvt/kvt.h"

namespace {

constexpr kel::ProgramInfo kvtInfo{"kvt", R"(Usage: kvt FILENAME
  or:  kvt --help | --version
Write the refiled traffic file FILENAME (such as '&KE42') of the traffic
directory into the exchange directory as the transfer file FILENAME.R, under a
summary header of its messages by precedence, with a banner and the alarm for
Flash, Immediate and Priority traffic. Both directories come from FLG.PRM in the
current directory. Needs a terminal of 80x25 for the whole screen.

  --help     show this help and exit
  --version  show the version and exit

FLAG_KVT_SOUND names the ALSA device for the tones ("default" when unset), or is
"none" for silence, or the path of the PC speaker's input-event device.
Exit status: 0 on every end of the program's own (the panels, the stop report);
255 after the failure report; 128+N when ended by signal N. See kvt(1).
)"};

}  // namespace

int main(int argc, char** argv) {
    if (auto answered = kel::answerInfoOption({argv + 1, argv + argc}, kvtInfo, stdout, stderr))
        return *answered;
    return kel::runOnRealHost(argc, argv, kel::kvtModule, kel::kvtProgram);
}
