// The refiler: only the refile marker lines go, every other byte stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "host/files.h"
#include "tests/support/scratch_site.h"
#include "tools/trendal.h"

namespace kel::tools {
namespace {

using test::scratch::InDirectory;
using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::ToolRun;
using test::scratch::writeBytes;

ToolRun refile(const std::vector<std::string>& args) {
    return test::scratch::runTool(runTrendal, args);
}

TEST(ToolsTrendal, RemovesMarkerLinesAndNothingElse) {
    using namespace std::string_literals;
    // A line is a marker when its first three characters are asterisks, whatever follows: "***",
    // "****" and "*** " go, while "** *", " ***" and "A***" stay. A marker goes together with its
    // own line end, and the other lines keep theirs, whether CR LF or CR alone. The s suffix is
    // needed for the NUL, at which the string would otherwise end after one asterisk.
    const struct {
        std::string before;
        std::string after;
        int markers;
    } cases[] = {
        // The traffic of the worked example as flag writes it.
        {.before = "*** \r\nDE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n"
                   "*** \r\nDE STATION NR 7\r\nZZ 045\r\n\r\n\r\n\r\n\r\nNNNN\r\n",
         .after = "DE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n"
                  "DE STATION NR 7\r\nZZ 045\r\n\r\n\r\n\r\n\r\nNNNN\r\n",
         .markers = 2},
        {.before = "***\r\n****\r\nA\r\n", .after = "A\r\n", .markers = 2},
        {.before = "** *\r\n ***\r\nA***\r\n", .after = "** *\r\n ***\r\nA***\r\n", .markers = 0},
        // the last line without a line end
        {.before = "A\r\n*** ", .after = "A\r\n", .markers = 1},
        // CR alone ends a line
        {.before = "*** \rA\r", .after = "A\r", .markers = 1},
        // after a lone LF it is the same line
        {.before = "A\n*** \r\n", .after = "A\n*** \r\n", .markers = 0},
        // kvt reads it without the NUL
        {.before = "*\0**\r\nA\r\n"s, .after = "A\r\n", .markers = 1},
        // past the end-of-file mark nothing is read
        {.before = "A\r\n\x1a*** \r\n", .after = "A\r\n\x1a*** \r\n", .markers = 0},
        {.before = "", .after = "", .markers = 0},
    };
    for (const auto& c : cases) {
        ScratchDir site;
        writeBytes(site / "&KE42", c.before);
        const ToolRun run = refile({site / "&KE42"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(site / "&KE42"), c.after) << ::testing::PrintToString(c.before);
        EXPECT_EQ(run.out,
                  site / "&KE42" + ": " + std::to_string(c.markers) +
                      (c.markers == 1 ? " refile marker removed\n" : " refile markers removed\n"));
        // Nothing else may be left in the directory, such as a temporary file from the rewriting.
        EXPECT_EQ(site.names(), std::vector<std::string>{"&KE42"});
    }
}

TEST(ToolsTrendal, KeepsTheModeAndLeavesAFileWithoutMarkersAlone) {
    ScratchDir site;
    writeBytes(site / "&KE1", "*** \r\nDE X\r\n");
    // Mode 0640 differs from the usual default for a new file, so the check fails if the file is
    // rewritten as a new one without its mode being carried over.
    chmod((site / "&KE1").c_str(), 0640);
    writeBytes(site / "&KE2", "DE X\r\n");
    struct stat before;
    // The inode number is noted because a file replaced by a new one would have the same name and
    // content but normally another inode.
    stat((site / "&KE2").c_str(), &before);

    const ToolRun run = refile({site / "&KE1", site / "&KE2"});
    ASSERT_EQ(run.status, 0) << run.err;
    struct stat after1, after2;
    stat((site / "&KE1").c_str(), &after1);
    stat((site / "&KE2").c_str(), &after2);
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(after1.st_mode & 07777, 0640u);
    EXPECT_EQ(after2.st_ino, before.st_ino);  // not rewritten
    EXPECT_EQ(readBytes(site / "&KE1"), "DE X\r\n");
}

TEST(ToolsTrendal, AFileEditedWhileItIsRefiledIsKept) {
    // The operator's editor saves the traffic file while trendal writes the refiled one:
    // a new file renamed over it, or the same file written again.
    const std::string edit = "*** \r\nDE EDITED BY THE OPERATOR\r\n";
    for (const bool renamedInPlace : {true, false}) {
        for (const FileStep step : {FileStep::openWrite, FileStep::write, FileStep::flush}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(step)) +
                         (renamedInPlace ? " renamed" : " rewritten"));
            ScratchDir site;
            writeBytes(site / "&KE42", "*** \r\nDE X\r\n");
            HostFiles files;
            bool saved = false;
            files.fault = [&](FileStep at, const std::string&) {
                if (at == step && !saved) {
                    saved = true;
                    if (renamedInPlace) {
                        writeBytes(site / "edit", edit);
                        std::rename((site / "edit").c_str(), (site / "&KE42").c_str());
                    } else {
                        writeBytes(site / "&KE42", edit);
                    }
                }
                return 0;
            };
            std::ostringstream out, err;
            EXPECT_EQ(runTrendalWith(files, {site / "&KE42"}, out, err), 1);
            EXPECT_TRUE(saved);
            EXPECT_EQ(readBytes(site / "&KE42"), edit);
            EXPECT_NE(err.str().find("written since this run read it"), std::string::npos)
                << err.str();
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(site.names(), std::vector<std::string>{"&KE42"});
        }
    }
}

TEST(ToolsTrendal, FindsTheTrafficFileAsKvtDoes) {
    ScratchDir site;
    std::filesystem::create_directories(site / "TFC");
    writeBytes(site / "TFC/&KE42", "*** \r\nDE X\r\n");
    // The second entry names the traffic directory; C:tfc has to find TFC, and below, &ke42 has to
    // find &KE42.
    writeBytes(site / "FLG.PRM", "C:\\TRENDAL\r\nC:tfc\r\nC:EXCH\r\n");
    {
        InDirectory inSite(site.path());
        const ToolRun run = refile({"&ke42"});  // the name as the operator types it for kvt
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "TFC/&KE42: 1 refile marker removed\n");
    }
    writeBytes(site / "TFC/&KE42", "*** \r\n");
    // The block above has ended, so this run names the directory with --traffic instead of relying
    // on FLG.PRM in the working directory. A file made up of markers alone becomes empty and is
    // not deleted.
    EXPECT_EQ(refile({"--traffic", site / "TFC", "&KE42"}).status, 0);
    EXPECT_EQ(readBytes(site / "TFC/&KE42"), "");
}

TEST(ToolsTrendal, ErrorsLeaveFilesAsTheyAre) {
    ScratchDir site;
    writeBytes(site / "&KE1", "*** \r\nDE X\r\n");
    // The missing file comes first, so the test shows that the run goes on to the next one and
    // still ends with status 1.
    const ToolRun missing = refile({site / "&KE9", site / "&KE1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open " + site / "&KE9"), std::string::npos) << missing.err;
    EXPECT_EQ(readBytes(site / "&KE1"), "DE X\r\n");  // the other file is still refiled

    // Without a file, or with an unknown option, there is nothing to work on and the status is 2;
    // status 1 means that a named file could not be refiled.
    const ToolRun none = refile({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("give the traffic FILE"), std::string::npos);
    EXPECT_EQ(refile({"--bogus", "x"}).status, 2);
    EXPECT_EQ(refile({site.path()}).status, 1);  // a directory is no traffic file

    const ToolRun help = refile({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trendal", 0), 0u);
}

}  // namespace
}  // namespace kel::tools
