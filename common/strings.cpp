/*
 * Cuts, searches, compares and joins byte strings, turning positions counted from 1 into
 * std::string's offsets from 0 and raising illegalFunctionCall for a negative count, a start below
 * 1 or a joined text over the limit.
 */
#include "common/strings.h"

namespace kel {

Text leftText(const Text& text, int count, const Where& where) {
    if (count < 0) raiseFailure(illegalFunctionCall, where);
    // A count beyond the text's length gives the whole text, since substr stops at the end.
    return text.substr(0, static_cast<std::size_t>(count));
}

Text midText(const Text& text, int start, int count, const Where& where) {
    if (start < 1 || count < 0) raiseFailure(illegalFunctionCall, where);
    // Without this test substr would throw for a start two or more past the end.
    if (static_cast<std::size_t>(start) > text.size()) return "";
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

int findText(const Text& text, const Text& pattern) {
    // An empty pattern is found at 1 in other texts, but here the result is 0.
    if (text.empty()) return 0;
    std::size_t at = text.find(pattern);
    return at == Text::npos ? 0 : static_cast<int>(at) + 1;
}

int compareText(const Text& a, const Text& b) {
    int c = a.compare(b);  // std::string compares bytes as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text joinText(const Text& a, const Text& b, const Where& where) {
    if (a.size() + b.size() > textLimit) raiseFailure(illegalFunctionCall, where);
    return a + b;
}

int textLength(const Text& text) { return static_cast<int>(text.size()); }

Text dropLeadingBlanks(const Text& text) {
    std::size_t first = text.find_first_not_of(' ');
    return first == Text::npos ? Text() : text.substr(first);
}

}  // namespace kel
