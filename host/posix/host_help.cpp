#include "host/host_help.h"

namespace kel {
namespace {

// The outputs that FLAG_KVT_SOUND chooses among on Linux.
std::string soundSentence() {
    return "FLAG_KVT_SOUND names the ALSA device for the tones (\"default\" when unset), or "
           "is \"none\" for silence, or the path of the PC speaker's input-event device.";
}

}  // namespace

// name must not be null, since a std::string is built from it.
HostHelp hostHelp(const char* name) {
    return {
        .screen = "Needs a terminal of 80x25 for the whole screen.",
        .sound = soundSentence(),
        .ends = "128+N when ended by signal N",
        .seeAlso = "See " + std::string(name) + "(1).",
    };
}

}  // namespace kel
