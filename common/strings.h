// The string operations on texts: byte strings of at most textLimit bytes, positions
// counted from 1, compared byte by byte.
#pragma once

#include <cstddef>

#include "common/runtime.h"

namespace kel {

// Texts hold at most this many bytes.
constexpr std::size_t textLimit = 32767;
// The count that takes midText to the end of any text.
constexpr int restOfText = 32767;

Text leftText(const Text& text, int count, const Where& where = Where::current());
Text midText(const Text& text, int start, int count, const Where& where = Where::current());
int findText(const Text& text, const Text& pattern);
Text joinText(const Text& a, const Text& b, const Where& where = Where::current());
// Operations of the layer that neither program calls at present: only their tests do.
int compareText(const Text& a, const Text& b);  // -1, 0 or 1
int textLength(const Text& text);
Text dropLeadingBlanks(const Text& text);

}  // namespace kel
