#include "common/line_splitter.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kel {
namespace {

// The bytes that a line cannot take as they come: the line ends, the dropped 0 and the
// end-of-file mark.
constexpr std::array<bool, 256> endsRun = [] {
    std::array<bool, 256> table{};
    table['\r'] = table['\n'] = table[0] = table[static_cast<unsigned char>(endOfFileMark)] = true;
    return table;
}();

// The first byte from p on that ends a run (or end). Sixteen or eight bytes at a time
// go by while none of them is a control code, as in almost every line of text.
const char* endOfRun(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is at least 20h where it is the larger of itself and 20h.
        auto printable = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, space), bytes)));
        for (unsigned below = ~printable & 0xFFFFu; below != 0; below &= below - 1) {
            const char* q = p + std::countr_zero(below);
            if (endsRun[static_cast<unsigned char>(*q)]) return q;
        }
        p += 16;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    for (;;) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (((word - ones * 0x20) & ~word & highBits) != 0) break;  // a byte below 20h
            p += 8;
        }
        const char* stop = end - p >= 8 ? p + 8 : end;
        while (p < stop && !endsRun[static_cast<unsigned char>(*p)]) ++p;
        if (p < stop || p == end) return p;
    }
}

}  // namespace

LineScan splitLine(const char* p, const char* end, LineSplit& state, Text& line,
                   std::size_t limit) {
    if (state.afterReturn) [[unlikely]] {
        // NUL bytes between the carriage return and its line feed stand between nothing.
        while (p < end && *p == '\0') {
            state.dropped = true;
            ++p;
        }
        if (p == end) return {p, LineStop::moreBytes};
        state.afterReturn = false;
        if (*p == '\n') ++p;
        return {p, LineStop::lineEnd};
    }
    while (p < end) {
        // A run of bytes that end nothing and are not dropped goes over in one piece.
        const char* run = endOfRun(p, end);
        if (run != p) {
            auto length = static_cast<std::size_t>(run - p);
            if (line.size() + length > limit) [[unlikely]]
                return {p, LineStop::tooLong};
            line.append(p, length);
            p = run;
            state.afterLineFeed = false;
            // The usual end of a line, CR LF within the piece.
            if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') return {p + 2, LineStop::lineEnd};
            if (p == end) break;
        }
        const char c = *p;
        if (c == '\r' && !state.afterLineFeed) {
            if (end - p >= 2 && p[1] == '\n') return {p + 2, LineStop::lineEnd};
            // Its line feed comes after the NUL bytes that follow it, or in the next piece.
            state.afterReturn = true;
            return splitLine(p + 1, end, state, line, limit);
        }
        if (c == endOfFileMark) return {p, LineStop::fileMark};
        if (c != '\0') {
            if (line.size() >= limit) return {p, LineStop::tooLong};
            line += c;
            state.afterLineFeed = c == '\n';
        } else {
            // Dropped before the line ends are looked at: a carriage return after it
            // still follows the line feed before it.
            state.dropped = true;
        }
        ++p;
    }
    return {p, LineStop::moreBytes};
}

void PlainLines::look() {
    controls_ = 0;
    if (end_ - window_ >= 64) {
#if defined(__SSE2__)
        const __m128i highest = _mm_set1_epi8(0x1F);
        for (int k = 0; k < 4; ++k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window_ + 16 * k));
            // A byte is a control code where it is the smaller of itself and 1Fh.
            __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highest), bytes);
            controls_ |=
                static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(control)))
                << (16 * k);
        }
        return;
#endif
    }
    const std::ptrdiff_t count = end_ - window_ < 64 ? end_ - window_ : 64;
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (static_cast<unsigned char>(window_[i]) < 0x20) controls_ |= std::uint64_t{1} << i;
}

TextLines splitTextLines(std::string_view bytes) {
    TextLines result;
    const char* const data = bytes.data();
    const char* const end = data + bytes.size();
    const char* p = data;
    for (;;) {
        TextLine line;
        LineSplit state;
        // The whole file is one piece: a line that takes its last byte has ended.
        const LineScan scan = splitLine(p, end, state, line.text, Text::npos);
        if (scan.next == p) break;  // at the end or at the mark
        line.begin = static_cast<std::size_t>(p - data);
        line.end = static_cast<std::size_t>(scan.next - data);
        result.lines.push_back(std::move(line));
        p = scan.next;
        if (scan.stop == LineStop::fileMark) break;
    }
    result.dataEnd = static_cast<std::size_t>(p - data);
    return result;
}

}  // namespace kel
