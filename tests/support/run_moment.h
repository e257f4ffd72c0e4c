// The screen of a run on the test host at a chosen moment, as the end-to-end tests'
// model and the pictures take it.
#pragma once

#include "common/screen.h"
#include "tests/support/test_host.h"

namespace kel::test {

enum class RunMoment {
    keyWait,   // when waitForKey began (the prompt written)
    clearing,  // just before the screen was cleared
    end,       // as the program left it
};

// index counts the key waits or clearings from 0, or from the last when negative;
// nullptr when the run had no such moment.
const Screen* screenAt(const TestHost& host, RunMoment moment, long index = 0);

}  // namespace kel::test
