// UTF-8, in which the host keeps paths and glyphs, and UTF-16, which the Windows API
// takes.
#pragma once

#include <string>
#include <string_view>

namespace kel {

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view utf16);

}  // namespace kel
