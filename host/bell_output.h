// The terminal's bell as a tone output, for the operator who hears no speaker (a remote
// session, a machine without sound): one ring at the start of each burst of tones, a
// tone that starts after at least burstGapSeconds of silence, and never two rings
// closer than ringGapSeconds. A tone above hearing is silence here too. The ring is the
// host's: a BEL byte to the terminal that shows the screen, which changes no cell.
#pragma once

#include <functional>
#include <memory>

#include "host/tone_output.h"

namespace kel {

inline constexpr double burstGapSeconds = 0.25;
inline constexpr double ringGapSeconds = 0.5;

// Whether the environment says that the session is remote (SSH_CONNECTION or SSH_TTY
// set): the bell is then the default output, since the operator is not at the machine.
bool remoteSession();

// The output that calls ring (on the speaker's thread) at each burst's first moment.
std::unique_ptr<ToneOutput> bellOutput(std::function<void()> ring);

}  // namespace kel
