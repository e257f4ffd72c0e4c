// numberValue over arbitrary texts against a reference parse, and the rounding into a
// 16-bit integer against a reference rounding.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/numbers.h"
#include "tests/fuzz/reference.h"
#include "tests/support/test_host.h"

namespace {

// Failure numbers from the two conversions are kept apart, with 0 meaning that none was thrown, so
// each can be checked against its own reference.
struct Outcome {
    double value = 0;
    int failure = 0;
    int integer = 0;
    int integerFailure = 0;
};

// The captureless program lambda gets its input and hands back its results through these two
// pointers. They point at locals of the current call, so they must be set again before each run.
const std::string* text = nullptr;
Outcome* outcome = nullptr;

std::string shown(double value) {
    char buffer[64];
    // Seventeen significant digits tell any two doubles apart, so unequal values never print alike
    // in a report.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel::fuzz;
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    Number want = referenceNumber(input);

    // numberValue needs a running program only for its failures; one host serves all.
    static kel::test::TestHost shared;
    kel::test::TestHost* host = &shared;
    host->inputTerminal = false;
    host->outputTerminal = false;
    Outcome got;
    text = &input;
    outcome = &got;
    host->run(
        [] {
            try {
                outcome->value = kel::numberValue(*text);
            } catch (const kel::Failure& failure) {
                // Returning here leaves the integer fields at 0, as there is no value to round.
                outcome->failure = failure.number;
                return;
            }
            try {
                outcome->integer = kel::toInteger(outcome->value);
            } catch (const kel::Failure& failure) {
                outcome->integerFailure = failure.number;
            }
        },
        {}, "FUZZ");
    // The host is shared: what it keeps of a run goes before the next.
    host->output.clear();
    host->silences.clear();

    // For "40000%" the reference finds 40000 above 32767 and expects failure 13.
    if (got.failure != want.failure)
        violated("a type mark fails exactly when it does not fit",
                 "numberValue failure " + std::to_string(got.failure) + ", reference " +
                     std::to_string(want.failure),
                 input);
    if (want.failure) return 0;
    // Equality must be exact unless the reference met an & form of 2^53 or more, where a relative
    // difference of 1e-12 passes.
    bool same = got.value == want.value ||
                (!want.exact && std::fabs(got.value - want.value) <= 1e-12 * std::fabs(want.value));
    if (!same)
        violated("numberValue gives the reference value",
                 "numberValue " + shown(got.value) + ", reference " + shown(want.value), input);

    // Rounding starts from the value numberValue gave, so a difference tolerated above cannot show
    // up here as a rounding error.
    std::optional<int> integer = referenceInteger(got.value);
    // 2.5 must give 2 and 3.5 must give 4; 32767.5 would round to 32768, so failure 6 is required,
    // while -32768.5 still fits as -32768.
    if (integer ? (got.integerFailure != 0 || got.integer != *integer) : got.integerFailure != 6)
        violated("rounding to an integer: halves to even, Overflow outside the range",
                 "value " + shown(got.value) + " gave " + std::to_string(got.integer) +
                     " failure " + std::to_string(got.integerFailure),
                 input);
    return 0;
}
