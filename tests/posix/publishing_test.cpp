// The publishing steps as an attacker meets them: at each step of a write, another
// party makes a move (the directory swapped, the temporary file forged, a link planted
// at the name, the name made in another case, the run killed), and what is left is
// checked: no file at the name that the run did not write, no success for a file that
// is not at its name, nothing written through a refused link, nothing that blocks the
// next run.
#include "host/posix/publishing.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/failure.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_site.h"

namespace kel {
namespace {

using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::writeBytes;

using test::nobody;
const std::string real = "THE REAL TRAFFIC\r\n";

enum class Move { swapDirectory, forgeTemporary, plantLink, otherCase, kill };

const char* nameOf(Move move) {
    switch (move) {
        case Move::swapDirectory: return "swap the directory";
        case Move::forgeTemporary: return "forge the temporary file";
        case Move::plantLink: return "plant a link at the name";
        case Move::otherCase: return "make the name in another case";
        case Move::kill: return "kill the run";
    }
    return "?";
}

const char* nameOf(FileStep step) {
    switch (step) {
        case FileStep::create: return "claim";
        case FileStep::write: return "write";
        case FileStep::flush: return "sync";
        case FileStep::close: return "close";
        case FileStep::check: return "check";
        case FileStep::publish: return "publish";
        case FileStep::syncDirectory: return "sync the directory";
        case FileStep::checkPublished: return "check again";
        default: return "?";
    }
}

// A site's traffic directory, shared by everyone (sticky), with a secret of the runner's
// beside it that a planted link points to.
struct Site {
    ScratchDir dir;
    std::string tfc = dir / "TFC";
    Site() {
        chmod(dir.path().c_str(), 0755);
        mkdir(tfc.c_str(), 0777);
        chmod(tfc.c_str(), 01777);
        writeBytes(dir / "secret", "SECRET\n");
        chmod((dir / "secret").c_str(), 0600);
    }

    void make(Move move) const {
        switch (move) {
            case Move::swapDirectory:
                rename(tfc.c_str(), (dir / "TFC.old").c_str());
                mkdir(tfc.c_str(), 0777);
                chmod(tfc.c_str(), 01777);
                break;
            case Move::forgeTemporary:
                writeBytes(dir / "forged", "FORGED\r\n");
                rename((dir / "forged").c_str(), (tfc + "/" + temporaryName("&KE42")).c_str());
                break;
            case Move::plantLink: {
                const std::string link = tfc + "/planted";
                EXPECT_EQ(symlink((dir / "secret").c_str(), link.c_str()), 0);
                EXPECT_EQ(lchown(link.c_str(), nobody, nobody), 0);
                rename(link.c_str(), (tfc + "/&KE42").c_str());
                break;
            }
            case Move::otherCase: writeBytes(tfc + "/&ke42", "REFILED BY HAND\r\n"); break;
            case Move::kill: raise(SIGKILL); break;
        }
    }

    // The run as flag makes it: the traffic file looked for (absent), then written. The
    // move is made at the first time the step comes.
    int write(FileStep step, Move move) const {
        HostFiles files(dir.path(), dir.path());
        int handle = -1;
        if (files.openFile("TFC\\&KE42", OpenMode::read, handle) != fileNotFound) return 250;
        bool moved = false;
        files.fault = [&](FileStep now, const std::string&) {
            if (now == step && !moved) {
                moved = true;
                make(move);
            }
            return 0;
        };
        int failure = files.openFile("TFC\\&KE42", OpenMode::write, handle);
        if (!failure) failure = files.writeFile(handle, real.data(), real.size());
        if (!failure) failure = files.closeFile(handle);
        return moved ? failure : 251;
    }
};

// What stands at path, when it is a regular file: its bytes; else a note of what it is.
std::string regularAt(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "(none)";
    if (!S_ISREG(st.st_mode)) return "(not a regular file)";
    return readBytes(path);
}

TEST(Publishing, EveryMoveOfAnAttackerAtEveryStepLeavesNothingFalse) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const FileStep steps[] = {FileStep::create, FileStep::write,   FileStep::flush,
                              FileStep::close,  FileStep::check,   FileStep::publish,
                              FileStep::syncDirectory, FileStep::checkPublished};
    const Move moves[] = {Move::swapDirectory, Move::forgeTemporary, Move::plantLink,
                          Move::otherCase, Move::kill};
    for (FileStep step : steps) {
        for (Move move : moves) {
            SCOPED_TRACE(testing::Message() << nameOf(move) << " at " << nameOf(step));
            Site site;
            int failure = -1;
            if (move == Move::kill) {
                pid_t child = fork();
                if (child == 0) _exit(site.write(step, move));
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            } else {
                failure = site.write(step, move);
                ASSERT_LT(failure, 250) << "the move was made";
            }
            // No file at the name that this run did not write, in the directory at its
            // path or the one swapped away.
            for (const std::string& where : {site.tfc, site.dir / "TFC.old"}) {
                const std::string there = regularAt(where + "/&KE42");
                EXPECT_TRUE(there == "(none)" || there == real ||
                            (move == Move::plantLink && there == "(not a regular file)"))
                    << where << ": " << there;
            }
            // Success only for the file at the name that the run was given.
            if (failure == 0) {
                EXPECT_EQ(regularAt(site.tfc + "/&KE42"), real);
            }
            // Nothing written through the planted link, the hand refile kept.
            EXPECT_EQ(readBytes(site.dir / "secret"), "SECRET\n");
            if (move == Move::otherCase) {
                EXPECT_EQ(regularAt(site.tfc + "/&ke42"), "REFILED BY HAND\r\n");
                EXPECT_EQ(regularAt(site.tfc + "/&KE42"), "(none)") << "a second file of the name";
            }
            // Nothing that blocks the next run: it writes, and leaves no claim.
            HostFiles next(site.dir.path(), site.dir.path());
            int handle = -1;
            int again = next.openFile("TFC\\&KE43", OpenMode::write, handle);
            if (!again) again = next.writeFile(handle, real.data(), real.size());
            if (!again) again = next.closeFile(handle);
            EXPECT_EQ(again, 0) << next.lastRefusal().text();
            for (const std::string& name : site.dir.names("TFC"))
                EXPECT_FALSE(isClaimName(name)) << name << " left";
            HostFiles same(site.dir.path(), site.dir.path());
            if (same.openFile("TFC\\&KE42", OpenMode::write, handle) == 0) {
                same.discardFile(handle);
            } else {
                EXPECT_EQ(same.lastRefusal().text().find("another run is writing it"),
                          std::string::npos)
                    << same.lastRefusal().text();
            }
        }
    }
}

// Another workstation as far as a claim can tell: its own host, boot and space of pids.
ClaimOwner anotherWorkstation() {
    ClaimOwner elsewhere = thisRun();
    elsewhere.host = "kel-ws2";
    elsewhere.boot = "22222222-2222-2222-2222-222222222222";
    elsewhere.processes = "pid:[4026531836]";
    elsewhere.pid = 1;
    return elsewhere;
}

// A run writing path by its steps, as one workstation or, with owner, as another.
struct Writer {
    const ClaimOwner* owner = nullptr;
    HostFiles files;
    int handle = -1;
    int failure = 0;
    template <typename Step>
    void as(Step step) {
        claimAs(owner);
        if (!failure) failure = step();
        claimAs(nullptr);
    }
    void open(const std::string& path) {
        as([&] { return files.openPath(path, OpenMode::write, handle); });
    }
    void write(const std::string& bytes) {
        as([&] { return files.writeFile(handle, bytes.data(), bytes.size()); });
    }
    void close() {
        as([&] { return files.closeFile(handle); });
    }
};

// The dot-files left in a directory.
std::vector<std::string> leftovers(const ScratchDir& dir) {
    std::vector<std::string> left;
    for (const std::string& name : dir.names())
        if (name[0] == '.') left.push_back(name);
    return left;
}

// Another workstation's claim, living or dead (none can tell), is passed over: the run
// writes beside it, publishes where nothing is replaced unseen, and leaves it as it is.
TEST(Publishing, AnotherWorkstationsClaimBlocksNoRun) {
    for (bool existing : {false, true}) {
        ScratchDir dir;
        const ClaimOwner elsewhere = anotherWorkstation();
        const std::string path = dir / "&KE42.R";
        writeBytes(dir / claimName("&KE42.R"), ownerRecord(elsewhere));
        writeBytes(dir / temporaryName("&KE42.R"), "PARTIAL");
        if (existing) writeBytes(path, "EARLIER\r\n");
        Writer run;
        run.open(path);
        run.write(real);
        run.close();
        EXPECT_EQ(run.failure, 0) << run.files.lastRefusal().text();
        EXPECT_EQ(readBytes(path), real);
        EXPECT_EQ(leftovers(dir), (std::vector<std::string>{temporaryName("&KE42.R"),
                                                             claimName("&KE42.R")}))
            << "the other workstation's own, and nothing of this run";
    }
}

// Two workstations write one name at once, each seeing the other's claim as foreign,
// over a name that is free or holds a file: exactly one publishes, the other ends with
// Permission denied, whichever ends first, and the winner's file stays.
TEST(Publishing, OfTwoWorkstationsExactlyOnePublishes) {
    const ClaimOwner elsewhere = anotherWorkstation();
    for (bool existing : {false, true}) {
        for (bool otherFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << (existing ? "over a file" : "a new name") << ", "
                                            << (otherFirst ? "the other" : "this one")
                                            << " publishing first");
            ScratchDir dir;
            const std::string path = dir / "&KE42.R";
            if (existing) writeBytes(path, "EARLIER\r\n");
            Writer here, there;
            there.owner = &elsewhere;
            const std::string theirs = "THE OTHER WORKSTATION'S\r\n";
            // The other workstation starts while this run writes.
            here.files.fault = [&](FileStep step, const std::string&) {
                if (step == FileStep::write && there.handle < 0) {
                    there.open(path);
                    there.write(theirs);
                    if (otherFirst) there.close();
                }
                return 0;
            };
            here.open(path);
            here.write(real);
            here.close();
            if (!otherFirst) there.close();
            const Writer& winner = otherFirst ? there : here;
            const Writer& loser = otherFirst ? here : there;
            EXPECT_EQ(winner.failure, 0) << winner.files.lastRefusal().text();
            EXPECT_EQ(loser.failure, permissionDenied) << loser.files.lastRefusal().text();
            EXPECT_EQ(loser.files.lastRefusal().text(),
                      "will not replace " + path + ": written since this run read it");
            EXPECT_EQ(readBytes(path), otherFirst ? theirs : real);
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
        }
    }
}

// A run killed after it took the file it replaces out of the name, before it published
// its own: the next run of the same system puts the file back, then replaces it.
TEST(Publishing, AFileTakenOutByAKilledRunGoesBackForTheNextRun) {
    ScratchDir dir;
    const ClaimOwner elsewhere = anotherWorkstation();
    const std::string path = dir / "&KE42.R";
    writeBytes(path, "EARLIER\r\n");
    // Beside another workstation's claim, so that the run takes the file out.
    writeBytes(dir / claimName("&KE42.R"), ownerRecord(elsewhere));
    pid_t child = fork();
    if (child == 0) {
        Writer run;
        run.files.fault = [&](FileStep step, const std::string& at) {
            if (step == FileStep::publish && at == dir / takenName("&KE42.R", 1)) raise(SIGKILL);
            return 0;
        };
        run.open(path);
        run.write(real);
        run.close();
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(regularAt(path), "(none)");
    ASSERT_EQ(readBytes(dir / takenName("&KE42.R", 1)), "EARLIER\r\n");

    // A run of another name in the same directory puts it back, and leaves it.
    Writer other;
    other.open(dir / "&KE43.R");
    other.write(real);
    other.close();
    ASSERT_EQ(other.failure, 0) << other.files.lastRefusal().text();
    EXPECT_EQ(readBytes(path), "EARLIER\r\n");
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{claimName("&KE42.R")});

    // Taken out by the run killed once more, it goes back for the run of the same name,
    // which then replaces it.
    std::rename(path.c_str(), (dir / takenName("&KE42.R", 1)).c_str());
    ClaimOwner dead = thisRun();
    dead.pid = child;
    writeBytes(dir / claimName("&KE42.R", 1), ownerRecord(dead) + "taken &KE42.R\n");
    Writer next;
    next.open(path);
    next.write(real);
    next.close();
    EXPECT_EQ(next.failure, 0) << next.files.lastRefusal().text();
    EXPECT_EQ(readBytes(path), real);
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{claimName("&KE42.R")});
}

}  // namespace
}  // namespace kel
