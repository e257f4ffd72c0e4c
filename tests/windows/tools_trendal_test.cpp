// The refiler as trendal.exe runs it, on the Windows file system: a traffic file that
// the operator's editor saved while trendal wrote the refiled one is kept.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/windows/wide_text.h"
#include "tests/support/test_host.h"
#include "tools/trendal.h"

namespace kel::tools {
namespace {

TEST(WindowsTrendal, AFileEditedWhileItIsRefiledIsKept) {
    // The editor saves as a new file moved over the old one, or by writing the same
    // file again.
    const std::string edit = "*** \r\nDE EDITED BY THE OPERATOR\r\n";
    for (const bool movedInPlace : {true, false}) {
        for (const FileStep step : {FileStep::openWrite, FileStep::write, FileStep::flush}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(step)) +
                         (movedInPlace ? " moved" : " rewritten"));
            test::TestHost site;
            site.writeFile("&KE42", "*** \r\nDE X\r\n");
            HostFiles files;
            bool saved = false;
            files.fault = [&](FileStep at, const std::string&) {
                if (at == step && !saved) {
                    saved = true;
                    if (movedInPlace) {
                        site.writeFile("EDIT", edit);
                        EXPECT_TRUE(MoveFileExW(widened(site.path("EDIT")).c_str(),
                                                widened(site.path("&KE42")).c_str(),
                                                MOVEFILE_REPLACE_EXISTING));
                    } else {
                        site.writeFile("&KE42", edit);
                    }
                }
                return 0;
            };
            std::ostringstream out, err;
            EXPECT_EQ(runTrendalWith(files, {site.path("&KE42")}, out, err), 1);
            EXPECT_TRUE(saved);
            EXPECT_EQ(site.readFile("&KE42"), edit);
            EXPECT_NE(err.str().find("written since this run read it"), std::string::npos)
                << err.str();
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(site.listing(), std::vector<std::string>{"&KE42"});
        }
    }
}

}  // namespace
}  // namespace kel::tools
