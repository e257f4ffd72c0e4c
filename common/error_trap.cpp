/*
 * Keeps the error trap's state in the runtime: whether it is armed, whether a handler runs, and
 * the last failure's number.
 */
#include "common/error_trap.h"

#include "common/program_end.h"

namespace kel {

void setErrorTrap() {
    Runtime& rt = runtime();
    rt.trapArmed = true;
    rt.lastFailure = 0;
}

void clearErrorTrap(const Where& where) {
    Runtime& rt = runtime();
    if (rt.handlingFailure) failureReport(Failure{rt.lastFailure, addressOf(where)});
    rt.trapArmed = false;
    rt.lastFailure = 0;
}

void enterErrorHandler(const Failure& failure) {
    Runtime& rt = runtime();
    // Thrown before anything is stored, so a failure inside a handler leaves the first number in
    // place.
    if (!rt.trapArmed || rt.handlingFailure) throw failure;
    rt.handlingFailure = true;
    rt.lastFailure = failure.number;
}

int lastFailure() { return runtime().lastFailure; }

}  // namespace kel
