#include <cstdio>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "host/program_info.h"
#include "host/real_host.h"

namespace {

constexpr kel::ProgramInfo flagInfo{"flag", R"(Usage: flag NUMBER
  or:  flag --help | --version
Move the KELMOR message file M<NUMBER>.M$ out of the exchange directory into the
traffic directory as the traffic file &KE<NUMBER>, with a banner and the alarm
for every Flash, Immediate and Priority line. Both directories come from FLG.PRM
in the current directory. Needs a terminal of 80x25 for the whole screen.

  --help     show this help and exit
  --version  show the version and exit

FLAG_KVT_SOUND names the ALSA device for the tones ("default" when unset), or is
"none" for silence, or the path of the PC speaker's input-event device.
Exit status: 0 on every end of the program's own, panels included; 255 after the
failure report; 128+N when ended by signal N. See flag(1).
)"};

}  // namespace

int main(int argc, char** argv) {
    if (auto answered = kel::answerInfoOption({argv + 1, argv + argc}, flagInfo, stdout, stderr))
        return *answered;
    return kel::runOnRealHost(argc, argv, kel::flagModule, kel::flagProgram);
}
