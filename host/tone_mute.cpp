#include "host/tone_mute.h"

#include <atomic>

namespace kel {
namespace {

std::atomic<bool> muted{false};
std::atomic<void (*)() noexcept> muteAction{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<void (*)() noexcept>::is_always_lock_free);

}  // namespace

void muteTonesNow() noexcept {
    muted.store(true);
    if (auto action = muteAction.load()) action();
}
void unmuteTonesNow() noexcept { muted.store(false); }
bool tonesMuted() noexcept { return muted.load(); }
void setMuteAction(void (*action)() noexcept) noexcept { muteAction.store(action); }

}  // namespace kel
