/*
 * Checks how a program's error trap decides between its handler and the failure report. Programs
 * run as lambdas on a test host: openFile throws a Failure, the catch passes it to
 * enterErrorHandler, and that call either returns, so the handler goes on, or ends the run with
 * exit code 255. withErrorTrap wraps the same pattern around a list of steps.
 */
#include <gtest/gtest.h>

#include "common/error_trap.h"
#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

TEST(ErrorTrap, HandlerOnceThenTheFailureReport) {
    TestHost host;
    host.outputTerminal = false;
    // Lives outside the program so that it can still be read after the run has been cut short.
    int handled = 0;
    EXPECT_EQ(host.run(
                  [&] {
                      setErrorTrap();
                      try {
                          openFile("MISSING", 1, OpenMode::read);
                      } catch (const Failure& failure) {
                          enterErrorHandler(failure);
                          ++handled;
                          // A second failure while the handler runs is not trapped, armed or not.
                          setErrorTrap();
                          try {
                              openFile("MISSING2", 1, OpenMode::read);
                          } catch (const Failure& again) {
                              // The C++ catch is entered all the same; it is this call that
                              // refuses the failure. It does not return, so the count stays at 1.
                              enterErrorHandler(again);
                              ++handled;
                          }
                      }
                  },
                  {}, "TEST"),
              255);
    EXPECT_EQ(handled, 1);
    EXPECT_NE(host.output.find("File not found"), std::string::npos);
}

TEST(ErrorTrap, ClearInsideTheHandlerReportsTheHandledFailure) {
    TestHost host;
    host.outputTerminal = false;
    EXPECT_EQ(host.run(
                  [] {
                      setErrorTrap();
                      try {
                          // The missing directory, not the file, makes this "Path not found", the
                          // text looked for below.
                          openFile("NODIR\\X", 1, OpenMode::read);
                      } catch (const Failure& failure) {
                          enterErrorHandler(failure);
                          // Disarming while a failure is being handled raises that failure again
                          // as untrapped, hence 255.
                          clearErrorTrap();
                      }
                  },
                  {}, "TEST"),
              255);
    EXPECT_NE(host.output.find("Path not found in line"), std::string::npos);
}

TEST(ErrorTrap, WithErrorTrapRunsTheHandlerInsteadOfTheRestOfTheSteps) {
    TestHost host;
    host.outputTerminal = false;
    host.writeFile("THERE", "x");
    EXPECT_EQ(host.run(
                  [] {
                      int handled = 0;
                      auto open = [] { openFile("THERE", 1, OpenMode::read); };
                      // True means that the steps ran to their end without the handler.
                      EXPECT_TRUE(withErrorTrap(open, [&] { ++handled; }));
                      clearErrorTrap();
                      bool rest = false;
                      EXPECT_FALSE(withErrorTrap(
                          [&] {
                              // Uses number 2 because number 1 is still open from the first call.
                              openFile("MISSING", 2, OpenMode::read);
                              rest = true;
                          },
                          [&] {
                              ++handled;
                              EXPECT_EQ(lastFailure(), fileNotFound);
                          }));
                      EXPECT_FALSE(rest);
                      // One handler run over both calls: none for THERE, one for MISSING. The run
                      // then ends normally with 0.
                      EXPECT_EQ(handled, 1);
                  },
                  {}, "TEST"),
              0);
}

}  // namespace
}  // namespace kel
