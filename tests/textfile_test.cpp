#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

#ifdef EDQUOT
constexpr int quotaExceeded = EDQUOT;
#else
constexpr int quotaExceeded = ENOSPC;  // Windows has no errno of its own for a quota
#endif

// Each of these ends in the failure report with its failure, the output piped; a file
// being written when it comes appears not at all, and an earlier one stays as it was.
TEST(TextFiles, FailuresEndInTheReportLineAndLoseNothing) {
    struct Case {
        std::string label;
        std::function<void(TestHost&)> setup;
        std::function<void()> body;
        int failure;
        std::vector<std::string> listing;  // the files after the run
    };
    const std::string earlier = "earlier\r\n";
    auto withFile = [](std::string name, std::string bytes) {
        // Captures by copy, because the setup runs long after withFile has returned and its
        // parameters are gone.
        return [=](TestHost& host) { host.writeFile(name, bytes); };
    };
    auto partialWrite = [] {
        openFile("OUT", 1, OpenMode::write);
        writeLine(1, "partial");
        // Channel 7 was not opened, so this fails while OUT is still open with a line written to
        // it.
        readLine(7);
    };
    std::vector<Case> cases = {
        {"a line past the end",
         withFile("IN", "only\r\n"),
         [] {
             openFile("IN", 1, OpenMode::read);
             readLine(1);
             readLine(1);
         },
         inputPastEndOfFile,
         {"IN"}},
        {"a line over the limit",
         withFile("IN", std::string(32767, 'x') + "\r\n" + std::string(32768, 'y')),
         [] {
             openFile("IN", 1, OpenMode::read);
             // The longest line allowed must come through whole; the one after it has one
             // character more and fails.
             EXPECT_EQ(readLine(1).size(), 32767u);
             readLine(1);
         },
         illegalFunctionCall,
         {"IN"}},
        {"a third field of two",
         withFile("IN", "A\r\nB\r\n"),
         [] {
             openFile("IN", 1, OpenMode::read);
             readField(1);
             readField(1);
             readField(1);
         },
         inputPastEndOfFile,
         {"IN"}},
        {"a failure while writing", [](TestHost&) {}, partialWrite, badFileNameOrNumber, {}},
        {"a failure while writing over an earlier file",
         withFile("OUT", earlier),
         partialWrite,
         badFileNameOrNumber,
         {"OUT"}},
    };
    // Every refusal of the host while a file is written, mapped to its failure.
    struct Fault {
        FileStep step;
        int error;
        int failure;
    };
    // The failure depends on the step as well as on the errno: ENOSPC is diskFull at write and
    // flush but tooManyFiles at create.
    for (Fault fault : {
             Fault{FileStep::write, ENOSPC, diskFull},
             Fault{FileStep::write, EIO, deviceIoError},
             Fault{FileStep::write, EACCES, pathFileAccessError},
             Fault{FileStep::flush, ENOSPC, diskFull},
             Fault{FileStep::flush, EIO, deviceIoError},
             Fault{FileStep::close, quotaExceeded, diskFull},
             Fault{FileStep::publish, EACCES, pathFileAccessError},
             Fault{FileStep::publish, EROFS, permissionDenied},
             Fault{FileStep::create, ENOSPC, tooManyFiles},
             Fault{FileStep::create, EMFILE, tooManyFiles},
             Fault{FileStep::openWrite, EROFS, permissionDenied},
         }) {
        cases.push_back({"errno " + std::to_string(fault.error) + " at step " +
                             std::to_string(static_cast<int>(fault.step)),
                         [=](TestHost& host) {
                             // The 18 characters and their CR LF make 20 bytes, five blocks of
                             // this size.
                             host.block = 4;
                             host.writeFile("OUT", earlier);
                             // The fault is copied into the function, which the host calls after
                             // this loop has ended.
                             host.fault() = [fault](FileStep step, const std::string&) {
                                 return step == fault.step ? fault.error : 0;
                             };
                         },
                         [] {
                             openFile("OUT", 1, OpenMode::write);
                             writeLine(1, "some text to write");
                             // Takes the file through its last steps, where the faults at flush,
                             // close and publish come up while the program is still running.
                             closeFile(1);
                         },
                         fault.failure,
                         {"OUT"}});
    }
    for (const Case& c : cases) {
        TestHost host;
        host.outputTerminal = false;
        c.setup(host);
        EXPECT_EQ(host.run(c.body, {}, "TEST"), 255) << c.label;
        EXPECT_TRUE(test::endsWithReportLine(host.output, failureMessage(c.failure), "TEST"))
            << c.label << ": " << host.output;
        // A temporary file left behind would appear here as an extra name.
        EXPECT_EQ(host.listing(), c.listing) << c.label;
        // In the cases where OUT exists after the run it was there before, and it must hold the
        // earlier bytes, not part of the new ones.
        if (host.exists("OUT")) {
            EXPECT_EQ(host.readFile("OUT"), earlier) << c.label;
        }
    }
}

}  // namespace
}  // namespace kel
