// The PC's characters in the charset of the user's locale, which iconv converts: the
// glyph set of a single-byte charset, and which charset the locale has.
#pragma once

#include <string>

#include "host/glyphs.h"

namespace kel {

// The glyphs in a charset (as nl_langinfo names it); lineDrawingMap is the terminal's
// acsc, empty when it has no line-drawing set.
GlyphSet glyphsFor(const std::string& charset, const std::string& lineDrawingMap);

// The charset of the locale that LC_ALL, LC_CTYPE and LANG name, in that order; from
// the locale's name when it is not installed. The program's own locale is not changed.
std::string localeCharset();

}  // namespace kel
