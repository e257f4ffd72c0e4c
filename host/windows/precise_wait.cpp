#include "host/windows/precise_wait.h"

#include <algorithm>
#include <cmath>

#include "host/clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kel {
namespace {

// One timer a thread, made at its first timed wait: of high resolution where the system
// has it (Windows 10 1803 and later), else an ordinary one, which the host's 1 ms timer
// period keeps within a millisecond.
HANDLE threadTimer() {
    thread_local HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                             TIMER_ALL_ACCESS);
        return made ? made : CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }();
    return timer;
}

}  // namespace

DWORD waitForAnyUntil(DWORD count, const HANDLE* handles, double until) {
    if (std::isinf(until) && until > 0) return WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    double left = until - monotonicNow();
    if (left <= 0) return WaitForMultipleObjects(count, handles, FALSE, 0);
    HANDLE timer = threadTimer();
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(std::ceil(left * 1e7));  // relative, in 100 ns
    if (!timer || count >= MAXIMUM_WAIT_OBJECTS ||
        !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        DWORD ms = static_cast<DWORD>(std::min(std::ceil(left * 1000.0), 2147483647.0));
        return WaitForMultipleObjects(count, handles, FALSE, ms);
    }
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) all[i] = handles[i];
    all[count] = timer;
    DWORD woken = WaitForMultipleObjects(count + 1, all, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + count) return WAIT_TIMEOUT;
    CancelWaitableTimer(timer);
    return woken;
}

}  // namespace kel
