/*
 * Picks one of the screens a test host recorded, or its final one.
 */
#include "tests/support/run_moment.h"

namespace kel::test {

const Screen* screenAt(const TestHost& host, RunMoment moment, long index) {
    if (moment == RunMoment::end) return &host.screen;
    const auto& list = moment == RunMoment::keyWait ? host.keyWaits : host.clearings;
    // With 3 recorded, -1 becomes 2, the last, while -4 becomes -1 and gives nullptr.
    long k = index < 0 ? static_cast<long>(list.size()) + index : index;
    if (k < 0 || k >= static_cast<long>(list.size())) return nullptr;
    return &list[static_cast<std::size_t>(k)];
}

}  // namespace kel::test
