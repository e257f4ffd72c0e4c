// The error trap. A program arms it, runs the operations that may fail inside a try
// block, and hands a caught Failure to enterErrorHandler before it runs its handler: the
// trap takes the failure only when it is armed and no handler runs yet; otherwise the
// failure goes on to the failure report.
#pragma once

#include "common/runtime.h"

namespace kel {

void setErrorTrap();
void clearErrorTrap(const Where& where = Where::current());
void enterErrorHandler(const Failure& failure);
int lastFailure();

// The trap armed over the guarded steps: a failure among them that the trap takes runs
// the handler, which is a panel that ends the program or else gives up the steps. True
// when the steps ran to their end. The trap stays armed; the caller clears it where the
// program does.
template <class Steps, class Handler>
bool withErrorTrap(Steps&& steps, Handler&& handler) {
    setErrorTrap();
    try {
        steps();
    } catch (const Failure& failure) {
        enterErrorHandler(failure);
        handler();
        return false;
    }
    return true;
}

}  // namespace kel
