// A screen built by hand from texts, colours and frames, to compare with the screen a
// program left, cell by cell.
#pragma once

#include <string>

#include "common/screen.h"

namespace kel::test {

constexpr std::uint8_t grey = 7, white = 15, blinkingGrey = 135, blinkingWhite = 143;

class ExpectedScreen {
public:
    ExpectedScreen();
    ExpectedScreen& put(int row, int column, const std::string& text, std::uint8_t attr = grey);
    // A run of blanks in the given colour (blanks show their colour's background only,
    // but the model keeps the whole attribute).
    ExpectedScreen& blanks(int row, int column, int count, std::uint8_t attr);
    ExpectedScreen& frame(int top, int left, int bottom, int right,
                          std::uint8_t attr = blinkingGrey);
    // Every cell that differs, as "row,column: expected ... got ..."; empty when equal.
    std::string differences(const Screen& actual) const;

private:
    Screen screen_;
};

}  // namespace kel::test
