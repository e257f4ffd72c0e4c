// A picture of the screen model as an operator sees it on the PC: the 80x25 cells in a
// monospace font, the PC's 16 colours on its 8 backgrounds, blinking cells in their
// visible phase, frames, arrows and every other code page 437 character as its glyph.
#pragma once

#include <string>

#include "common/screen.h"

namespace kel::test {

// Cells of 10 by 19 pixels: an SVG picture of 800 by 475. The title names the picture
// for readers that cannot see it.
std::string screenSvg(const Screen& screen, const std::string& title);

}  // namespace kel::test
