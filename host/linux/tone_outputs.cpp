#include "host/posix/tone_outputs.h"

#include <cstdlib>

#include "host/bell_output.h"
#include "host/linux/sound_request.h"

namespace kel {

ToneOutputOpeners toneOutputFromEnvironment(const std::string& program, ToneOutputOpener bell) {
    return openersFor(soundRequestOf(std::getenv(soundVariable), remoteSession()), program,
                      std::move(bell));
}

}  // namespace kel
