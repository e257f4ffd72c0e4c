#include "host/host_help.h"

namespace kel {
namespace {

// The outputs that FLAG_KVT_SOUND chooses among on Linux.
std::string soundSentence() {
    return "FLAG_KVT_SOUND says where the tones go: unset, ALSA's default device, or the "
           "terminal's bell in an ssh session or when that device does not open; \"none\" for "
           "silence; \"bell\" for the terminal's bell; a path for the PC speaker's "
           "input-event device; any other value names an ALSA device.";
}

}  // namespace

HostHelp hostHelp(const char* name) {
    return {
        .screen = "Needs a terminal of 80x25 for the whole screen.",
        .sound = soundSentence(),
        .ends = "128+N when ended by signal N",
        .seeAlso = "See " + std::string(name) + "(1).",
    };
}

std::string siteHelp() {
    return "see \"FLG.PRM on the host\" in the README for how a site is made";
}

}  // namespace kel
