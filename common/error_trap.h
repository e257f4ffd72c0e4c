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

}  // namespace kel
