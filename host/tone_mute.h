// The mute that every tone output obeys, below the speaker and its drivers alike: set
// while the program is stopped and at every end (the signal handlers reach it through
// host/exit_cleanup.h's speaker hooks), it keeps every output silent. Async-signal-safe.
#pragma once

namespace kel {

void muteTonesNow() noexcept;
void unmuteTonesNow() noexcept;
bool tonesMuted() noexcept;
// For an output that holds a tone until told otherwise (the PC speaker's device): an
// async-signal-safe action that silences it at once when the tones are muted; null for
// none.
void setMuteAction(void (*action)() noexcept) noexcept;

}  // namespace kel
