// The receiver: a transfer file is taken only when its header matches its traffic.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "host/files.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_site.h"
#include "tools/kvt_receive.h"

namespace kel::tools {
namespace {

using test::scratch::exists;
using test::scratch::InDirectory;
using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::ToolRun;
using test::scratch::writeBytes;

ToolRun receive(const std::vector<std::string>& args) {
    return test::scratch::runTool(runKvtReceive, args);
}

// The PP message comes before the ZZ one, while the matching header reads "1 ZZ, 1 PP": the header
// follows the rank of the precedences, not their order in the traffic.
const std::string workedTraffic =
    "DE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\nDE STATION NR 7\r\nZZ "
    "045\r\n\r\n\r\n\r\n\r\nNNNN\r\n";

struct Site {
    ScratchDir dir;
    Site() { std::filesystem::create_directories(dir / "EXCH"); }
    ~Site() {
        std::error_code ignored;
        if (!elsewhere.empty()) std::filesystem::remove_all(elsewhere, ignored);
    }
    std::string exchange() const { return dir / "EXCH"; }
    std::string received() const { return dir / "received"; }
    // received/ on another file system, a folder in memory reached through the runner's
    // own link; false where the machine has none.
    bool receivedElsewhere() {
        struct stat here {}, there{};
        if (stat("/dev/shm", &there) != 0 || stat(dir.path().c_str(), &here) != 0 ||
            here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0)
            return false;
        char pattern[] = "/dev/shm/kel-received-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        elsewhere = pattern;
        return symlink(pattern, received().c_str()) == 0;
    }
    // A transfer file put in place as kvt publishes one: whole, by a rename.
    void publish(const std::string& name, const std::string& bytes) const {
        writeBytes(dir / "publishing", bytes);
        std::rename((dir / "publishing").c_str(), (exchange() + "/" + name).c_str());
    }
    std::string elsewhere;
};

// A run of the receiver on the site's exchange directory during which another party's
// act is done, once, at the first step of the kind given.
ToolRun receiveActingAt(const Site& site, FileStep step, const std::function<void()>& act) {
    HostFiles files;
    bool done = false;
    files.fault = [&](FileStep at, const std::string&) {
        if (at == step && !done) {
            done = true;
            act();
        }
        return 0;
    };
    std::ostringstream out, err;
    ToolRun run;
    run.status = runKvtReceiveWith(files, {"--exchange", site.exchange()}, out, err);
    run.out = out.str();
    run.err = err.str();
    EXPECT_TRUE(done) << "no step " << static_cast<int>(step);
    return run;
}

// The steps of the receiver's run at which another party acts in the tests below: as
// it reads the transfer file, and as it writes its copy onto another file system and
// has just published it there.
struct Moment {
    bool elsewhere;  // received/ on another file system
    FileStep step;
};
const Moment moments[] = {
    {false, FileStep::openRead},  {false, FileStep::read},          {true, FileStep::read},
    {true, FileStep::openWrite},  {true, FileStep::syncDirectory},
};

std::string described(const Moment& m) {
    return std::string(m.elsewhere ? "onto another file system" : "on one file system") +
           ", step " + std::to_string(static_cast<int>(m.step));
}

TEST(ToolsKvtReceive, TakesAMatchingFileIntoReceived) {
    Site site;
    const std::string transfer = "ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\n" + workedTraffic;
    writeBytes(site.exchange() + "/&KE42.R", transfer);
    writeBytes(site.exchange() + "/M43.M$", "DE X\r\n");  // not a transfer file

    const ToolRun run = receive({"--exchange", site.exchange()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "&KE42.R: \"ATS KE42 TFC (1 ZZ, 1 PP)\" -> " + site.received() + "/&KE42.R\n");
    // The file must arrive byte for byte, header included.
    EXPECT_EQ(readBytes(site.received() + "/&KE42.R"), transfer);
    EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{"M43.M$"});
}

TEST(ToolsKvtReceive, ChecksTheHeaderAsKvtBuildsIt) {
    // The count of three R comes from "RR 1", "R  2" and "R 12", which have a digit in the fourth
    // place. "R 3" is too short, RP is no precedence, and "ZZ A" has no digit there. The first
    // character of the name is left out of the header, so X.R leaves nothing between the two
    // blanks. The header must match exactly: a stray ", " is enough for a refusal.
    const struct {
        std::string name;
        std::string bytes;
        bool taken;
        const char* says;  // on standard error when not taken
    } cases[] = {
        {"&KE42.R", "ATS KE42 TFC ()\r\n\r\n", true, ""},
        {"&KE42.R", "ATS KE42 TFC (3 R)\r\n\r\nRR 1\r\nR  2\r\nR 12\r\nR 3\r\nRP 1\r\nZZ A\r\n",
         true, ""},
        {"&KEO7.R", "ATS KEO 7 TFC (1 OO)\r\n\r\nOO 1\r\n", true, ""},
        {"&ke42.r", "ATS KE42 TFC (1 PP)\r\n\r\nPP 1\r\n", true, ""},  // kvt was given &KE42
        {"X.R", "ATS  TFC ()\r\n\r\n", true, ""},
        {"&KE42.R", "ATS KE42 TFC (1 PP)\r\n\r\nPP 1", true, ""},  // last line without a line end
        {"&KE42.R", "ATS KE42 TFC (2 PP)\r\n\r\nPP 1\r\n", false,
         "expected \"ATS KE42 TFC (1 PP)\""},
        {"&KE42.R", "ATS KE42 TFC (1 PP, )\r\n\r\nPP 1\r\n", false, "does not match its traffic"},
        {"&KE43.R", "ATS KE42 TFC ()\r\n\r\n", false, "expected \"ATS KE43 TFC ()\""},
        {"&KEO7.R", "ATS KEO7 TFC ()\r\n\r\n", false, "expected \"ATS KEO 7 TFC ()\""},
        {"&KE42.R", "ATS KE42 TFC ()\r\nX\r\n", false, "is not empty"},
        {"&KE42.R", "ATS KE42 TFC ()\r\n", false, "is missing"},
        {"&KE42.R", "", false, "no summary header"},
        {"&KE42.R", "ATS KE42 TFC ()\x1b[2J\r\n\r\n", false,
         "\"ATS KE42 TFC ()\xe2\x86\x90[2J\""},  // shown, not acted on
    };
    for (const auto& c : cases) {
        Site site;
        writeBytes(site.exchange() + "/" + c.name, c.bytes);
        const ToolRun run = receive({"--exchange", site.exchange()});
        EXPECT_EQ(run.status, c.taken ? 0 : 1) << c.name << " " << c.bytes << run.err;
        // A file must be in exactly one of the two directories afterwards: moved when taken,
        // untouched when refused.
        EXPECT_EQ(exists(site.exchange() + "/" + c.name), !c.taken);
        EXPECT_EQ(exists(site.received() + "/" + c.name), c.taken);
        if (!c.taken) {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("left in place"), std::string::npos);
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(ToolsKvtReceive, TakesTheGoodOnesReportsTheRestAndReplacesNothing) {
    Site site;
    writeBytes(site.exchange() + "/&KE1.R", "ATS KE1 TFC ()\r\n\r\n");
    writeBytes(site.exchange() + "/&KE2.R", "ATS KE2 TFC (9 R)\r\n\r\n");
    writeBytes(site.exchange() + "/&KE3.R", "ATS KE3 TFC ()\r\n\r\n");
    std::filesystem::create_directories(site.exchange() + "/&KE4.R");  // not a file
    std::filesystem::create_directories(site.received());
    writeBytes(site.received() + "/&KE1.R", "EARLIER\r\n");

    // The trailing slash must not change where the received directory is looked for or how its
    // path is printed.
    const ToolRun run = receive({"--exchange", site.exchange() + "/"});
    // One refused file makes the status 1 even though two others were taken.
    EXPECT_EQ(run.status, 1);
    // The text is compared as a whole, so the files have to be handled in name order, whatever
    // order the directory lists them in. As &KE1.R is already there from earlier, the new one gets
    // the suffix .1.
    EXPECT_EQ(run.out, "&KE1.R: \"ATS KE1 TFC ()\" -> " + site.received() + "/&KE1.R.1\n" +
                           "&KE3.R: \"ATS KE3 TFC ()\" -> " + site.received() + "/&KE3.R\n");
    EXPECT_NE(run.err.find("&KE2.R: header"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(site.received() + "/&KE1.R"), "EARLIER\r\n");
    EXPECT_EQ(site.dir.names("EXCH"), (std::vector<std::string>{"&KE2.R", "&KE4.R"}));
}

TEST(ToolsKvtReceive, ANewerTransferFileIsLeftForTheNextRun) {
    const std::string first = "ATS KE42 TFC ()\r\n\r\nFIRST\r\n";
    const std::string newer = "ATS KE42 TFC (1 PP)\r\n\r\nPP 1\r\n";
    for (const Moment& m : moments) {
        SCOPED_TRACE(described(m));
        Site site;
        if (m.elsewhere && !site.receivedElsewhere()) GTEST_SKIP() << "no second file system";
        site.publish("&KE42.R", first);
        const ToolRun run = receiveActingAt(site, m.step, [&] {
            site.publish("&KE42.R", newer);  // kvt's next transfer of the same traffic
        });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(site.received() + "/&KE42.R"), first);
        EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{"&KE42.R"});
        EXPECT_EQ(readBytes(site.exchange() + "/&KE42.R"), newer);

        const ToolRun next = receive({"--exchange", site.exchange()});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(readBytes(site.received() + "/&KE42.R.1"), newer);
    }
}

TEST(ToolsKvtReceive, TwoReceiversDeliverATransferFileOnce) {
    const std::string transfer = "ATS KE42 TFC ()\r\n\r\n";
    for (const Moment& m : moments) {
        SCOPED_TRACE(described(m));
        Site site;
        if (m.elsewhere && !site.receivedElsewhere()) GTEST_SKIP() << "no second file system";
        site.publish("&KE42.R", transfer);
        ToolRun second;
        const ToolRun run = receiveActingAt(site, m.step, [&] {
            second = receive({"--exchange", site.exchange()});  // another workstation's
        });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out + second.err, "");
        EXPECT_EQ(site.dir.names("received"), std::vector<std::string>{"&KE42.R"});
        EXPECT_EQ(readBytes(site.received() + "/&KE42.R"), transfer);
        EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{});
    }
}

TEST(ToolsKvtReceive, DeliversTheBytesThatItChecked) {
    // While the receiver checks the header and moves the file, another party replaces the
    // transfer file or appends to it by its name: what the receiver delivers is what it
    // checked, and the changed file waits at the name for the next run's check.
    const std::string checked = "ATS KE42 TFC ()\r\n\r\n";
    const std::string appended = "ZZ 1\r\n";
    for (const bool replaced : {false, true}) {
        for (const Moment& m : moments) {
            SCOPED_TRACE(described(m) + (replaced ? ", replaced" : ", appended to"));
            Site site;
            if (m.elsewhere && !site.receivedElsewhere()) GTEST_SKIP() << "no second file system";
            site.publish("&KE42.R", checked);
            const ToolRun run = receiveActingAt(site, m.step, [&] {
                if (replaced)
                    site.publish("&KE42.R", checked + appended);
                else
                    std::ofstream(site.exchange() + "/&KE42.R", std::ios::app) << appended;
            });
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readBytes(site.received() + "/&KE42.R"), checked);
            EXPECT_EQ(site.dir.names("received"), std::vector<std::string>{"&KE42.R"});
            EXPECT_EQ(readBytes(site.exchange() + "/&KE42.R"), (replaced ? checked : "") + appended);
            EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{"&KE42.R"});
        }
    }
}

TEST(ToolsKvtReceive, AFileWrittenAfterItsCheckIsNotDelivered) {
    // A writer that held the transfer file open from before the receiver took it appends
    // once the header has been checked: onto another file system the copy holds only
    // what was checked, and the file with what came after is put back for the next
    // run's check.
    Site site;
    if (!site.receivedElsewhere()) GTEST_SKIP() << "no second file system";
    const std::string checked = "ATS KE42 TFC ()\r\n\r\n";
    site.publish("&KE42.R", checked);
    const int held = open((site.exchange() + "/&KE42.R").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(held, 0);
    const ToolRun run = receiveActingAt(site, FileStep::publish, [&] {
        EXPECT_EQ(write(held, "ZZ 1\r\n", 6), 6);
    });
    close(held);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("changed meanwhile"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(site.received() + "/&KE42.R"), checked);
    EXPECT_EQ(readBytes(site.exchange() + "/&KE42.R"), checked + "ZZ 1\r\n");
    EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{"&KE42.R"});
}

TEST(ToolsKvtReceive, AnotherUsersLinkAsReceivedIsNotFollowed) {
    if (!test::canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    using test::nobody;
    Site site;
    chmod(site.dir.path().c_str(), 01777);  // a shared folder holds the site
    ScratchDir theirs;
    ASSERT_EQ(chown(theirs.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(symlink(theirs.path().c_str(), site.received().c_str()), 0);
    ASSERT_EQ(lchown(site.received().c_str(), nobody, nobody), 0);
    const std::string transfer = "ATS KE42 TFC ()\r\n\r\n";
    site.publish("&KE42.R", transfer);

    const ToolRun run = receive({"--exchange", site.exchange()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("will not write through " + site.received() + ", another user's link"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(theirs.names(), std::vector<std::string>{});
    EXPECT_EQ(site.dir.names("EXCH"), std::vector<std::string>{"&KE42.R"});
    EXPECT_EQ(readBytes(site.exchange() + "/&KE42.R"), transfer);

    // The site's own link is followed.
    ASSERT_EQ(lchown(site.received().c_str(), 0, 0), 0);
    const ToolRun own = receive({"--exchange", site.exchange()});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(theirs.names(), std::vector<std::string>{"&KE42.R"});
}

TEST(ToolsKvtReceive, TheExchangeDirectoryFromFlgPrm) {
    Site site;
    // The three entries may also stand on one line, separated by commas; the third, C:exch, finds
    // EXCH without regard to case.
    writeBytes(site.dir / "FLG.PRM", "C:\\TRENDAL,C:TFC,C:exch\r\n");
    writeBytes(site.exchange() + "/&KE5.R", "ATS KE5 TFC ()\r\n\r\n");
    InDirectory inSite(site.dir.path());
    const ToolRun run = receive({});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(site.received() + "/&KE5.R"));
    EXPECT_EQ(receive({}).out, "");  // nothing left to take
}

TEST(ToolsKvtReceive, ErrorsAndUsage) {
    Site site;
    InDirectory inSite(site.dir.path());  // no FLG.PRM here
    // Here status 2 covers a run that could not start at all, a missing directory included, while
    // status 1 is kept for refused files. An empty value after "--exchange=" counts as given, so
    // the tool does not turn to FLG.PRM.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no --exchange given and no FLG.PRM"},
        {{"--exchange", site.dir / "missing"}, "cannot read the exchange directory"},
        {{"--exchange", site.exchange(), "extra"}, "unexpected argument"},
        {{"--exchange="}, "cannot read the exchange directory"},
        {{"--force"}, "unknown option --force"},
    };
    for (const auto& c : cases) {
        const ToolRun run = receive(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    const ToolRun help = receive({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kvt-receive", 0), 0u);
}

TEST(ToolsKvtReceive, ExpectedHeaderOfTheWorkedExample) {
    // The name is passed without its .R ending. The result is worked out from the name and the
    // traffic, not copied from the header line: below, a header of just "H" does as well.
    const std::string transfer =
        "ATS KE42 TFC (1 ZZ, 1 PP)\r\n\r\nDE STATION\r\nPP 123\r\nTEXT\r\n\r\n\r\n\r\n\r\nNNNN\r\n"
        "DE STATION NR 7\r\nZZ 045\r\n\r\n\r\n\r\n\r\nNNNN\r\n";
    EXPECT_EQ(expectedHeader("&KE42", transfer), "ATS KE42 TFC (1 ZZ, 1 PP)");
    // kvt upper-cases its argument, so a name kept in lower case on disk means the same.
    EXPECT_EQ(expectedHeader("&ke42", transfer), "ATS KE42 TFC (1 ZZ, 1 PP)");
    // Bytes above 127 stand on disk as their code page 437 characters.
    EXPECT_EQ(expectedHeader("&\xc3\x87"
                             "1",
                             "H\r\n\r\n"),
              "ATS \x80"
              "1 TFC ()");
    EXPECT_EQ(expectedHeader("&\xe2\x82\xac", "H\r\n\r\n"), std::nullopt);  // no such character
}

}  // namespace
}  // namespace kel::tools
