// The stand-ins' own options: --help and --version answer on standard output with exit
// status 0, as the programs' do, whatever the tool and wherever they stand.
#include <gtest/gtest.h>

#include "tests/support/scratch_site.h"
#include "tools/kelmor_send.h"
#include "tools/kvt_receive.h"
#include "tools/tool_main.h"
#include "tools/trendal.h"

namespace kel::tools {
namespace {

using test::scratch::runTool;
using test::scratch::ToolRun;

TEST(ToolsToolArgs, HelpAndVersionOfEveryStandIn) {
    const struct {
        const char* name;
        ToolFunction run;
    } tools[] = {
        {"kelmor-send", runKelmorSend},
        {"trendal", runTrendal},
        {"kvt-receive", runKvtReceive},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        const std::string version = std::string(tool.name) + " (flag-kvt) " KEL_VERSION "\n";
        const struct {
            std::vector<std::string> args;
            std::string out;  // "" for the usage
        } cases[] = {
            {{"--version"}, version},
            {{"--version", "&KE42"}, version},
            {{"--help"}, ""},
            {{"-h"}, ""},
        };
        for (const auto& c : cases) {
            const ToolRun run = runTool(tool.run, c.args);
            EXPECT_EQ(run.status, 0) << c.args[0];
            EXPECT_EQ(run.err, "") << c.args[0];
            if (c.out.empty()) {
                EXPECT_EQ(run.out.rfind(std::string("Usage: ") + tool.name + " ", 0), 0u) << run.out;
                const auto second = run.out.find('\n') + 1;
                EXPECT_EQ(run.out.substr(second, run.out.find('\n', second) + 1 - second),
                          std::string("  or:  ") + tool.name + " --help | --version\n");
            } else {
                EXPECT_EQ(run.out, c.out);
            }
        }
        // An option that is no option stays a usage error.
        const ToolRun unknown = runTool(tool.run, {"--versio"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
    }
}

}  // namespace
}  // namespace kel::tools
