#include "host/host_help.h"

namespace kel {

namespace {

// The outputs that FLAG_KVT_SOUND chooses among on Windows.
std::string soundSentence() {
    return "FLAG_KVT_SOUND is \"none\" for silence; unset, the tones go to the default audio "
           "output.";
}

}  // namespace

HostHelp hostHelp(const char*) {
    return {
        .screen = "Needs a console window of 80x25 for the whole screen.",
        .sound = soundSentence(),
        .ends =
            "130 when stopped by Ctrl-C or Ctrl-Break; 129 when its console window was "
            "closed",
        .seeAlso = "See README.txt.",
    };
}

}  // namespace kel
