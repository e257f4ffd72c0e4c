#include "host/bell_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/pc_timer.h"
#include "host/speaker.h"
#include "host/tone_mute.h"

namespace kel {
namespace {

constexpr std::uint16_t divisor500 = 2386;
constexpr std::uint16_t divisor360 = 3314;
constexpr std::uint16_t divisor30000 = 39;  // above hearing: silence

struct Item {
    double at;  // a tone's start, or a cut's moment
    std::uint16_t divisor = 0;
    std::uint32_t steps = 0;  // 0: a cut
};

// The moments at which the bell rings for a timeline, played in steps of 1 ms.
std::vector<double> ringsFor(const std::vector<Item>& timeline) {
    std::vector<double> rings;
    double now = 0;
    auto bell = bellOutput([&] { rings.push_back(now); });
    bell->begin(0, 0);
    std::size_t next = 0;
    for (int ms = 0; ms <= 5000; ++ms) {
        now = ms / 1000.0;
        // The program queues each item a little ahead of its moment, as the tone rule does.
        for (; next < timeline.size() && timeline[next].at <= now + 0.05; ++next) {
            const Item& item = timeline[next];
            if (item.steps == 0)
                bell->cut(item.at);
            else
                bell->addTone(item.divisor, item.steps, item.at);
        }
        ToneOutput::Next wake = bell->play(now);
        EXPECT_TRUE(wake.wakeOnEvent);
    }
    EXPECT_TRUE(bell->end(5, 5));
    return rings;
}

// Tones of count steps each, back to back from start.
std::vector<Item> run(double start, std::vector<std::uint16_t> divisors, std::uint32_t steps) {
    std::vector<Item> items;
    for (std::uint16_t d : divisors) {
        items.push_back({start, d, steps});
        start += steps * playerStep;
    }
    return items;
}

std::vector<Item> joined(std::vector<std::vector<Item>> parts) {
    std::vector<Item> all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(BellOutput, OneRingAtTheStartOfEachBurst) {
    const double step33 = 33 * playerStep;
    struct Case {
        const char* what;
        std::vector<Item> timeline;
        std::vector<double> rings;
    } cases[] = {
        {.what = "the chime: six tones back to back are one burst",
         .timeline = run(0.1, {divisor500, divisor360, divisor500, divisor360, divisor500,
                               divisor360}, 33),
         .rings = {0.1}},
        {.what = "a pause above hearing shorter than a quarter second is in the burst",
         .timeline = run(0.1, {divisor500, divisor30000, divisor500}, 99),
         .rings = {0.1}},
        {.what = "after a quarter second of silence, a new burst",
         .timeline = joined({run(0.1, {divisor500}, 33), run(0.1 + step33 + 0.25, {divisor360}, 33),
                             run(1.5, {divisor500}, 33)}),
         .rings = {0.1, 1.5}},
        {.what = "never two rings in half a second: the second burst is not rung",
         .timeline = joined({run(0.1, {divisor500}, 10), run(0.5, {divisor500}, 10),
                             run(0.9, {divisor500}, 10)}),
         .rings = {0.1, 0.9}},
        {.what = "silence above hearing never rings",
         .timeline = run(0.1, {divisor30000, divisor30000}, 99),
         .rings = {}},
        // The cut at 0.2 s ends the second-long tone: the tone at 0.7 s follows half a
        // second of silence. The tone at 2.0 s is cut before it comes.
        {.what = "a cut drops the bursts that would start after it, and starts the silence",
         .timeline = joined({run(0.1, {divisor500}, 590), {{.at = 0.2}}, run(0.7, {divisor360}, 33),
                             run(2.0, {divisor500}, 33), {{.at = 1.9}}}),
         .rings = {0.1, 0.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> rings = ringsFor(c.timeline);
        ASSERT_EQ(rings.size(), c.rings.size());
        for (std::size_t k = 0; k < rings.size(); ++k) EXPECT_NEAR(rings[k], c.rings[k], 0.0011);
    }
}

TEST(BellOutput, AMutedSpeakerDoesNotRing) {
    muteTonesNow();
    std::vector<double> rings = ringsFor(run(0.1, {divisor500}, 33));
    unmuteTonesNow();
    EXPECT_TRUE(rings.empty());
}

}  // namespace
}  // namespace kel
