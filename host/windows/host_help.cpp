#include "host/host_help.h"

namespace kel {

namespace {

// The outputs that FLAG_KVT_SOUND chooses among on Windows.
std::string soundSentence() {
    return "FLAG_KVT_SOUND says where the tones go: unset, the default audio output, or the "
           "console's bell in an ssh session or when no audio output opens; \"none\" for "
           "silence; \"bell\" for the console's bell.";
}

}  // namespace

HostHelp hostHelp(const char*) {
    // The codes under .ends repeat interruptExit (128 + 2) and hangUpExit (128 + 1) of
    // real_host.cpp and must change with them.
    return {
        .screen = "Needs a console window of 80x25 for the whole screen.",
        .sound = soundSentence(),
        .ends =
            "130 when stopped by Ctrl-C or Ctrl-Break; 129 when its console window was "
            "closed",
        .seeAlso = "See README.txt.",
    };
}

std::string siteHelp() {
    return "see \"Starting from a site folder\" in README.txt for how a site is made";
}

}  // namespace kel
