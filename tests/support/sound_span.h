// Where the sound lies in a stream of S16 samples, for the tests of the tone stream and
// of the speaker that plays it.
#pragma once

#include <cstdint>
#include <vector>

namespace kel::test {

struct Span {
    std::int64_t first = -1;
    std::int64_t end = -1;  // one past the last sound
};

// First sound and one past the last sound in samples [from, to).
inline Span soundSpan(const std::vector<std::int16_t>& s, std::int64_t from = 0,
                      std::int64_t to = -1) {
    if (to < 0) to = static_cast<std::int64_t>(s.size());
    Span span;
    for (std::int64_t i = from; i < to; ++i) {
        if (s[i] == 0) continue;
        if (span.first < 0) span.first = i;
        span.end = i + 1;
    }
    return span;
}

}  // namespace kel::test
