/*
 * Works out, from its arguments alone, where the cursor goes and whether a blank screen counts as
 * uncoloured.
 */
#include "host/hand_back.h"

namespace kel {

bool showsNothing(std::uint8_t code) { return code == 0 || code == 32 || code == 255; }

HandBackPlace handBackPlace(int lastRowInUse) {
    if (lastRowInUse < 0) return {};
    if (lastRowInUse == 0) return {true, 1, false};
    return {true, lastRowInUse, true};
}

bool keepsOwnBackground(const Screen& screen, const ScreenWindow& window) {
    for (int r = 1; r <= window.rows; ++r)
        for (int c = 1; c <= window.columns; ++c) {
            // r and c count from 1, so top and left are offsets: top 0 begins at row 1.
            const Cell& cell = screen.at(window.top + r, window.left + c);
            if (!showsNothing(cell.ch) || backgroundOf(cell.attr) != 0) return false;
        }
    return true;
}

}  // namespace kel
