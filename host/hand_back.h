// How the console is given back to the shell, the same on every host: where its
// cursor is left when the run is ended from outside (a signal, Ctrl-C), so that the
// shell's prompt follows what the run showed; and in which colours a blank screen is
// left at the end.
#pragma once

#include <cstdint>

#include "common/screen.h"
#include "host/screen_window.h"

namespace kel {

// Whether a cell of this code shows nothing: code 0, the blank and the no-break space.
bool showsNothing(std::uint8_t code);

// Below the last row of the console that shows anything, by a line end from that row's
// column 1 (so that the console scrolls when it is its bottom row); in the top-left
// corner when no row shows anything; left where it is before the first refresh.
struct HandBackPlace {
    bool move = false;  // the cursor goes to column 1 of row
    int row = 1;
    bool lineEnd = false;  // then a line end
};
// lastRowInUse: the last row of the console that shows anything, 0 when none does, -1
// before the first refresh.
HandBackPlace handBackPlace(int lastRowInUse);

// Whether the last refresh of a run gives the console back in its own colours: when no
// cell in view shows anything and each is on black, as the screen is when a program
// has cleared it at its end. A screen with text, or on another background, keeps its
// colours.
bool keepsOwnBackground(const Screen& screen, const ScreenWindow& window);

}  // namespace kel
