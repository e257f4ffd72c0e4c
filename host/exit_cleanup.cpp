#include "host/exit_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kel::cleanup {
namespace {

constexpr int slotCount = 16;
constexpr std::size_t pathMax = 4096;

struct Slot {
    std::atomic<bool> used{false};
    char path[pathMax];
};

Slot slots[slotCount];
std::atomic<void (*)()> muteHook{nullptr};
std::atomic<void (*)()> unmuteHook{nullptr};

}  // namespace

int rememberTempFile(const std::string& path) {
    if (path.size() >= pathMax) return -1;
    for (int i = 0; i < slotCount; ++i) {
        if (!slots[i].used.load()) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].used.store(true);
            return i;
        }
    }
    return -1;
}

void forgetTempFile(int slot) {
    if (slot >= 0 && slot < slotCount) slots[slot].used.store(false);
}

void removeTempFilesNow() {
    for (auto& slot : slots) {
        if (slot.used.load()) unlink(slot.path);
    }
}

void setSpeakerHooks(void (*mute)(), void (*unmute)()) {
    muteHook.store(mute);
    unmuteHook.store(unmute);
}

void muteSpeakerNow() {
    if (auto hook = muteHook.load()) hook();
}

void unmuteSpeakerNow() {
    if (auto hook = unmuteHook.load()) hook();
}

}  // namespace kel::cleanup
