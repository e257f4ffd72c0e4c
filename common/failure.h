// The failure numbers an operation can raise, each with its fixed message text.
#pragma once

namespace kel {

enum FailureNumber : int {
    illegalFunctionCall = 5,
    overflow = 6,
    typeMismatch = 13,
    outOfStringSpace = 14,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    fileAlreadyOpen = 55,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEndOfFile = 62,
    badFileName = 64,
    tooManyFiles = 67,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

// The message text of a failure number ("Unprintable error" for one without a text).
const char* failureMessage(int number);

}  // namespace kel
