#include <gtest/gtest.h>

#include "common/failure.h"

namespace kel {
namespace {

// Every failure an operation raises, by its name in the code, its number and its
// message text, the three as the failure report and the diagnostic line show them. The
// other tests take the texts from failureMessage; here they are written out once.
TEST(FailureMessage, EachNumberWithItsText) {
    struct Case {
        FailureNumber failure;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {.failure = illegalFunctionCall, .number = 5, .text = "Illegal function call"},
        {.failure = overflow, .number = 6, .text = "Overflow"},
        {.failure = typeMismatch, .number = 13, .text = "Type mismatch"},
        {.failure = outOfStringSpace, .number = 14, .text = "Out of string space"},
        {.failure = badFileNameOrNumber, .number = 52, .text = "Bad file name or number"},
        {.failure = fileNotFound, .number = 53, .text = "File not found"},
        {.failure = badFileMode, .number = 54, .text = "Bad file mode"},
        {.failure = fileAlreadyOpen, .number = 55, .text = "File already open"},
        {.failure = deviceIoError, .number = 57, .text = "Device I/O error"},
        {.failure = diskFull, .number = 61, .text = "Disk full"},
        {.failure = inputPastEndOfFile, .number = 62, .text = "Input past end of file"},
        {.failure = badFileName, .number = 64, .text = "Bad file name"},
        {.failure = tooManyFiles, .number = 67, .text = "Too many files"},
        {.failure = permissionDenied, .number = 70, .text = "Permission denied"},
        {.failure = diskNotReady, .number = 71, .text = "Disk not ready"},
        {.failure = diskMediaError, .number = 72, .text = "Disk-media error"},
        {.failure = pathFileAccessError, .number = 75, .text = "Path/File access error"},
        {.failure = pathNotFound, .number = 76, .text = "Path not found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.failure), c.number) << c.text;
        EXPECT_STREQ(failureMessage(c.number), c.text) << c.number;
    }
}

TEST(FailureMessage, ANumberWithoutATextIsUnprintable) {
    for (int number : {0, 1, 4, 7, 12, 15, 51, 56, 58, 63, 77, 255})
        EXPECT_STREQ(failureMessage(number), "Unprintable error") << number;
}

}  // namespace
}  // namespace kel
