/*
 * Turns a failure number into its message by searching a constant table from the top.
 */
#include "common/failure.h"

namespace kel {
namespace {

struct FailureText {
    FailureNumber number;
    const char* text;
};

// Rows are matched by number, not position, so their order is free; a number added to the enum
// without a row here gets the fallback text.
constexpr FailureText failureTexts[] = {
    {illegalFunctionCall, "Illegal function call"},
    {overflow, "Overflow"},
    {typeMismatch, "Type mismatch"},
    {outOfStringSpace, "Out of string space"},
    {badFileNameOrNumber, "Bad file name or number"},
    {fileNotFound, "File not found"},
    {badFileMode, "Bad file mode"},
    {fileAlreadyOpen, "File already open"},
    {deviceIoError, "Device I/O error"},
    {diskFull, "Disk full"},
    {inputPastEndOfFile, "Input past end of file"},
    {badFileName, "Bad file name"},
    {tooManyFiles, "Too many files"},
    {permissionDenied, "Permission denied"},
    {diskNotReady, "Disk not ready"},
    {diskMediaError, "Disk-media error"},
    {pathFileAccessError, "Path/File access error"},
    {pathNotFound, "Path not found"},
};

}  // namespace

// Never returns null, and the text is a string literal: callers may keep the pointer and must not
// free it.
const char* failureMessage(int number) {
    for (const FailureText& entry : failureTexts) {
        if (entry.number == number) return entry.text;
    }
    return "Unprintable error";
}

}  // namespace kel
