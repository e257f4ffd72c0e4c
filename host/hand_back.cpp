#include "host/hand_back.h"

namespace kel {

bool showsNothing(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

HandBackPlace handBackPlace(int lastRowInUse) {
    if (lastRowInUse < 0) return {};
    if (lastRowInUse == 0) return {true, 1, false};
    return {true, lastRowInUse, true};
}

}  // namespace kel
