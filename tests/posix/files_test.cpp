// Whole files by host path, as the stand-ins read, write and move them.
#include "host/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/failure.h"
#include "host/posix/shared_directory.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_site.h"

namespace kel {
namespace {

using test::asNobody;
using test::asUser;
using test::scratch::exists;
using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::writeBytes;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

mode_t ordinaryNewMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A directory open as the files of a run hold it.
struct OpenDirectory {
    int fd;
    explicit OpenDirectory(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenDirectory() { close(fd); }
};

using test::canActAsOthers;
using test::nobody;

// A file opened for writing by host path, written and closed; the failure number of the
// first step that fails.
int writeThrough(HostFiles& files, const std::string& path, const std::string& bytes) {
    int handle = -1;
    if (int failure = files.openPath(path, OpenMode::write, handle)) return failure;
    if (int failure = files.writeFile(handle, bytes.data(), bytes.size())) return failure;
    return files.closeFile(handle);
}

int openToRead(HostFiles& files, const std::string& path) {
    int handle = -1;
    int failure = files.openPath(path, OpenMode::read, handle);
    if (!failure) files.closeFile(handle);
    return failure;
}

TEST(FilesTest, WholeFileWrittenWithItsChoices) {
    ScratchDir dir;
    FileRefusal refusal;
    ASSERT_TRUE(writeWholeFile(dir / "A", "one\r\n", {}, refusal)) << refusal.text();
    EXPECT_EQ(readBytes(dir / "A"), "one\r\n");

    // Without replace an existing name stays as it is, a link to nothing included.
    const WriteChoices keep{.mode = std::nullopt, .replace = false};
    EXPECT_FALSE(writeWholeFile(dir / "A", "two\r\n", keep, refusal));
    EXPECT_EQ(refusal.error, EEXIST);
    EXPECT_EQ(refusal.text(), "will not replace " + dir / "A" + ": File exists");
    EXPECT_EQ(readBytes(dir / "A"), "one\r\n");
    ASSERT_EQ(symlink("nowhere", (dir / "L").c_str()), 0);
    EXPECT_FALSE(writeWholeFile(dir / "L", "x", keep, refusal));
    EXPECT_FALSE(exists(dir / "nowhere"));

    // A replaced file keeps its permission bits unless others are chosen.
    chmod((dir / "A").c_str(), 0640);
    ASSERT_TRUE(writeWholeFile(dir / "A", "three\r\n", {}, refusal));
    EXPECT_EQ(modeOf(dir / "A"), 0640u);
    ASSERT_TRUE(writeWholeFile(dir / "A", "four\r\n", {.mode = 0600, .replace = true}, refusal));
    EXPECT_EQ(modeOf(dir / "A"), 0600u);

    EXPECT_FALSE(writeWholeFile(dir / "missing/B", "x", {}, refusal));
    EXPECT_EQ(refusal.text(),
              "cannot create a file in " + dir / "missing" + ": No such file or directory");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"A", "L"}));  // no temporary file left
}

TEST(FilesTest, OnlyARegularFileIsReadWhole) {
    ScratchDir dir;
    writeBytes(dir / "A", std::string(100000, 'x'));
    std::string bytes;
    FileRefusal refusal;
    struct stat info {};
    ASSERT_TRUE(readWholeFile(dir / "A", bytes, refusal, &info));
    EXPECT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(info.st_size, 100000);

    EXPECT_FALSE(readWholeFile(dir / "B", bytes, refusal));
    EXPECT_EQ(refusal.text(), "cannot open " + dir / "B" + ": No such file or directory");
    EXPECT_FALSE(readWholeFile(dir.path(), bytes, refusal));
    EXPECT_EQ(refusal.error, EISDIR);
    EXPECT_FALSE(readWholeFile("/dev/null", bytes, refusal));
    EXPECT_EQ(refusal.text(), "/dev/null is not a regular file");
}

TEST(FilesTest, MovedWithoutReplacing) {
    ScratchDir dir;
    writeBytes(dir / "A", "a");
    writeBytes(dir / "B", "b");
    FileRefusal refusal;
    EXPECT_FALSE(moveWithoutReplacing(dir / "A", dir / "B", refusal));
    EXPECT_EQ(refusal.error, EEXIST);
    ASSERT_TRUE(moveWithoutReplacing(dir / "A", dir / "C", refusal)) << refusal.text();
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(readBytes(dir / "B"), "b");

    // Onto another file system: a copy with the same permission bits, then the original
    // goes. Memory is another file system where the machine has one.
    struct stat here {
    }, there{};
    if (stat("/dev/shm", &there) != 0 || stat(dir.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move onto";
    char pattern[] = "/dev/shm/kel-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    chmod((dir / "C").c_str(), 0604);
    writeBytes(other + "/D", "d");
    EXPECT_FALSE(moveWithoutReplacing(dir / "C", other + "/D", refusal));
    EXPECT_EQ(refusal.error, EEXIST);
    const bool moved = moveWithoutReplacing(dir / "C", other + "/C", refusal);
    EXPECT_TRUE(moved) << refusal.text();
    if (moved) {
        EXPECT_EQ(readBytes(other + "/C"), "a");
        EXPECT_EQ(modeOf(other + "/C"), 0604u);
        EXPECT_FALSE(exists(dir / "C"));
    }
    std::error_code ignored;
    std::filesystem::remove_all(other, ignored);
}

TEST(FilesTest, AnotherUsersLinkInAStickyWorldWritableDirectoryIsNotWrittenThrough) {
    if (!canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    ScratchDir dir;
    mkdir((dir / "shared").c_str(), 0777);
    chmod((dir / "shared").c_str(), 01777);
    mkdir((dir / "group").c_str(), 0775);
    writeBytes(dir / "secret", "root's own\n");
    chmod((dir / "secret").c_str(), 0600);
    writeBytes(dir / "mine", "old\n");

    struct Case {
        const char* link;
        uid_t owner;
        const char* target;
        bool writtenThrough;
    };
    const Case cases[] = {
        {"shared/&KE42", nobody, "../secret", false},  // planted: refused
        {"shared/&KE43", 0, "../mine", true},          // the runner's own link
        {"group/&KE44", nobody, "../mine", true},      // not a sticky world-writable directory
    };
    for (const Case& c : cases) {
        const std::string link = dir / c.link;
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
        HostFiles files;
        const int failure = writeThrough(files, link, "traffic\n");
        struct stat st {};
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link << ": the link itself stays";
        if (c.writtenThrough) {
            EXPECT_EQ(failure, 0) << c.link << ": " << files.lastRefusal().text();
            EXPECT_EQ(readBytes(dir / "mine"), "traffic\n") << c.link;
            writeBytes(dir / "mine", "old\n");
        } else {
            EXPECT_EQ(failure, pathFileAccessError) << c.link;
            EXPECT_EQ(files.lastRefusal().text(),
                      "will not write through " + link + ", another user's link");
        }
    }
    EXPECT_EQ(readBytes(dir / "secret"), "root's own\n");
    EXPECT_EQ(modeOf(dir / "secret"), 0600u);
    // No temporary file left.
    EXPECT_EQ(dir.names("shared"), (std::vector<std::string>{"&KE42", "&KE43"}));
}

// Every allowed link is written through by one rule, whether its target is in the same
// directory or another, looked at first (as flag reads its traffic file before it
// writes it) or not; the claim is on the name that is published, the target's.
TEST(FilesTest, AnAllowedLinkIsWrittenThroughWhereverItsTargetIs) {
    for (const char* target : {"real", "sub/real"}) {
        for (bool lookFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << target << (lookFirst ? ", looked at first" : ""));
            ScratchDir dir;
            mkdir((dir / "sub").c_str(), 0755);
            writeBytes(dir / target, "");
            ASSERT_EQ(symlink(target, (dir / "&KE42").c_str()), 0);
            HostFiles files;
            if (lookFirst) {
                EXPECT_EQ(openToRead(files, dir / "&KE42"), 0);
            }
            int handle = -1;
            ASSERT_EQ(files.openPath(dir / "&KE42", OpenMode::write, handle), 0)
                << files.lastRefusal().text();
            const std::string where = std::string(target) == "real" ? "" : "sub/";
            EXPECT_TRUE(exists(dir / (where + claimName("real"))));
            ASSERT_EQ(files.writeFile(handle, "traffic\r\n", 9), 0);
            EXPECT_EQ(files.closeFile(handle), 0) << files.lastRefusal().text();
            struct stat st {};
            ASSERT_EQ(lstat((dir / "&KE42").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays";
            EXPECT_EQ(readBytes(dir / target), "traffic\r\n");
            EXPECT_EQ(dir.names().size(), where.empty() ? 3u : 2u) << "no temporary file, no claim";
            EXPECT_EQ(dir.names("sub").size(), where.empty() ? 0u : 1u);
        }
    }
}

// The kernel's rule for links in shared directories, kept by reads as by writes: a
// table of directory modes, link owners and directions.
TEST(FilesTest, ALinkIsReadOrWrittenThroughOnlyWhereTheKernelsRuleForSharedDirectoriesAllows) {
    if (!canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    constexpr uid_t directoryOwner = 65533;
    struct Case {
        mode_t directoryMode;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {01777, nobody, false},         // another user's link in a sticky, world-writable one
        {01777, 0, true},               // the runner's own
        {01777, directoryOwner, true},  // the directory owner's
        {02775, nobody, true},          // a group-shared directory
        {00777, nobody, true},          // world-writable, not sticky
        {01775, nobody, true},          // sticky, not world-writable
    };
    int number = 0;
    for (const Case& c : cases) {
        for (OpenMode mode : {OpenMode::read, OpenMode::write}) {
            const bool reading = mode == OpenMode::read;
            SCOPED_TRACE(testing::Message()
                         << "directory " << std::oct << c.directoryMode << std::dec << ", link of "
                         << c.linkOwner << ", " << (reading ? "read" : "write"));
            ScratchDir dir;
            chmod(dir.path().c_str(), 0755);
            const std::string shared = dir / "shared";
            mkdir(shared.c_str(), 0700);
            ASSERT_EQ(chown(shared.c_str(), directoryOwner, directoryOwner), 0);
            chmod(shared.c_str(), c.directoryMode);
            writeBytes(dir / "private.txt", "the runner's own\n");
            chmod((dir / "private.txt").c_str(), 0600);
            const std::string link = shared + "/M" + std::to_string(++number) + ".M$";
            ASSERT_EQ(symlink((dir / "private.txt").c_str(), link.c_str()), 0);
            ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);

            HostFiles files;
            int handle = -1;
            int failure = files.openPath(link, mode, handle);
            std::string bytes;
            if (!failure && reading) {
                char buffer[64];
                std::size_t got = 0;
                ASSERT_EQ(files.readFile(handle, buffer, sizeof buffer, got), 0);
                bytes.assign(buffer, got);
            } else if (!failure) {
                ASSERT_EQ(files.writeFile(handle, "traffic\n", 8), 0);
            }
            if (!failure) failure = files.closeFile(handle);
            if (c.followed) {
                EXPECT_EQ(failure, 0) << files.lastRefusal().text();
                EXPECT_EQ(reading ? bytes : readBytes(dir / "private.txt"),
                          reading ? "the runner's own\n" : "traffic\n");
            } else {
                EXPECT_EQ(failure, pathFileAccessError);
                EXPECT_EQ(files.lastRefusal().text(),
                          std::string("will not ") + (reading ? "read" : "write") + " through " +
                              link + ", another user's link");
                EXPECT_EQ(readBytes(dir / "private.txt"), "the runner's own\n");
                EXPECT_EQ(modeOf(dir / "private.txt"), 0600u);
            }
            struct stat st {};
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays";
            EXPECT_EQ(dir.names("shared").size(), 1u) << "no temporary file left";
        }
    }
}

// A name is judged by the file that it maps to: a file of another case of the name,
// with content, that came after the look (before the open for writing or while the
// file is written) is never replaced, and no second file of the name is made beside it.
TEST(FilesTest, AFileThatCameUnderAnyCaseOfTheNameSinceTheLookIsNeverReplaced) {
    for (bool whileWriting : {false, true}) {
        SCOPED_TRACE(whileWriting ? "while the file is written" : "before the open for writing");
        ScratchDir dir;
        mkdir((dir / "TFC").c_str(), 0755);
        HostFiles files(dir.path(), dir.path());
        int handle = -1;
        EXPECT_EQ(files.openFile("TFC\\&KE1", OpenMode::read, handle), fileNotFound);
        auto refileByHand = [&] { writeBytes(dir / "TFC/&ke1", "REFILED BY HAND\r\n"); };
        if (!whileWriting) refileByHand();
        int failure = files.openFile("TFC\\&KE1", OpenMode::write, handle);
        if (!failure) {
            ASSERT_EQ(files.writeFile(handle, "MOVED\r\n", 7), 0);
            if (whileWriting) refileByHand();
            failure = files.closeFile(handle);
        }
        EXPECT_EQ(failure, permissionDenied);
        EXPECT_NE(files.lastRefusal().text().find("written since this run read it"),
                  std::string::npos)
            << files.lastRefusal().text();
        EXPECT_EQ(dir.names("TFC"), std::vector<std::string>{"&ke1"});
        EXPECT_EQ(readBytes(dir / "TFC/&ke1"), "REFILED BY HAND\r\n");
    }
    // An empty file of another case that came meanwhile is written over, under its own
    // name: still one file of the name.
    ScratchDir dir;
    HostFiles files(dir.path(), dir.path());
    int handle = -1;
    EXPECT_EQ(files.openFile("&KE1", OpenMode::read, handle), fileNotFound);
    ASSERT_EQ(files.openFile("&KE1", OpenMode::write, handle), 0);
    ASSERT_EQ(files.writeFile(handle, "MOVED\r\n", 7), 0);
    writeBytes(dir / "&ke1", "");
    EXPECT_EQ(files.closeFile(handle), 0) << files.lastRefusal().text();
    EXPECT_EQ(dir.names(), std::vector<std::string>{"&ke1"});
    EXPECT_EQ(readBytes(dir / "&ke1"), "MOVED\r\n");
}

// The directory is held from the look to the publish: one put in its place meanwhile
// gets nothing, a temporary file forged there is never published, and the run fails.
TEST(FilesTest, ADirectoryReplacedSinceTheLookFailsTheWriteAndPublishesNothing) {
    for (bool whileWriting : {false, true}) {
        SCOPED_TRACE(whileWriting ? "while the file is written" : "before the open for writing");
        ScratchDir dir;
        mkdir((dir / "TFC").c_str(), 02775);
        HostFiles files(dir.path(), dir.path());
        int handle = -1;
        EXPECT_EQ(files.openFile("TFC\\&KE7", OpenMode::read, handle), fileNotFound);
        auto swap = [&] {
            ASSERT_EQ(rename((dir / "TFC").c_str(), (dir / "TFC.old").c_str()), 0);
            mkdir((dir / "TFC").c_str(), 02775);
            writeBytes(dir / ("TFC/" + temporaryName("&KE7")), "FORGED\r\n");
        };
        if (!whileWriting) swap();
        int failure = files.openFile("TFC\\&KE7", OpenMode::write, handle);
        if (!failure) {
            ASSERT_EQ(files.writeFile(handle, "THE REAL TRAFFIC\r\n", 18), 0);
            swap();
            failure = files.closeFile(handle);
        }
        EXPECT_EQ(failure, pathFileAccessError);
        EXPECT_NE(files.lastRefusal().text().find("the directory " + dir / "TFC" + " was replaced"),
                  std::string::npos)
            << files.lastRefusal().text();
        EXPECT_EQ(dir.names("TFC"), std::vector<std::string>{temporaryName("&KE7")});
        EXPECT_EQ(readBytes(dir / ("TFC/" + temporaryName("&KE7"))), "FORGED\r\n");
        EXPECT_EQ(dir.names("TFC.old"), std::vector<std::string>{}) << "no temporary file left";
    }
}

// A temporary file that is no longer this run's own (another put in its place, as a
// member of a group-shared directory can) is never published.
TEST(FilesTest, OnlyTheTemporaryFileThatThisRunWroteIsPublished) {
    ScratchDir dir;
    HostFiles files(dir.path(), dir.path());
    int handle = -1;
    ASSERT_EQ(files.openFile("&KE7", OpenMode::write, handle), 0);
    ASSERT_EQ(files.writeFile(handle, "THE REAL TRAFFIC\r\n", 18), 0);
    writeBytes(dir / "forged", "FORGED\r\n");
    ASSERT_EQ(rename((dir / "forged").c_str(), (dir / temporaryName("&KE7")).c_str()), 0);
    EXPECT_EQ(files.closeFile(handle), pathFileAccessError);
    EXPECT_FALSE(exists(dir / "&KE7"));
}

// A file of the runner's that another user has linked to a second name passes on no
// permission bits: an ordinary new file's mode, whoever made the link.
TEST(FilesTest, AReplacedFileWithASecondLinkPassesOnNoMode) {
    ScratchDir dir;
    writeBytes(dir / "mine", "");
    chmod((dir / "mine").c_str(), 0666);
    ASSERT_EQ(link((dir / "mine").c_str(), (dir / "&KE45").c_str()), 0);
    FileRefusal refusal;
    ASSERT_TRUE(writeWholeFile(dir / "&KE45", "traffic", {}, refusal)) << refusal.text();
    EXPECT_EQ(modeOf(dir / "&KE45"), ordinaryNewMode());
    EXPECT_EQ(readBytes(dir / "mine"), "") << "the other name keeps the old file";
    EXPECT_EQ(modeOf(dir / "mine"), 0666u);
}

// A rewrite in place of the same size, with its modification time put back, changes the
// file's identity all the same.
TEST(FilesTest, TheIdentityOfAFileShowsARewriteInPlaceWithItsTimePutBack) {
    ScratchDir dir;
    const std::string path = dir / "&KE42";
    writeBytes(path, "DE KE 42\r\nRR 0123\r\nNNNN\r\n");
    auto identityNow = [&] {
        HostFiles files;
        int handle = -1;
        FileIdentity identity;
        EXPECT_EQ(files.openPath(path, OpenMode::read, handle), 0);
        EXPECT_EQ(files.fileIdentity(handle, identity), 0);
        files.closeFile(handle);
        return identity;
    };
    const FileIdentity counted = identityNow();
    EXPECT_EQ(identityNow(), counted);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);  // past the file system's clock step
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "*** \r\n", 6, 0), 6);  // same size, in place
    close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileIdentity now = identityNow();
    EXPECT_EQ(now.size, counted.size);
    EXPECT_EQ(now.modifiedNanoseconds, counted.modifiedNanoseconds);
    EXPECT_NE(now, counted);
}

TEST(FilesTest, AReplacedFileKeepsItsModeOnlyForItsOwnerAndNeverItsSpecialBits) {
    ScratchDir dir;
    writeBytes(dir / "mine", "");
    chmod((dir / "mine").c_str(), 06750);
    FileRefusal refusal;
    ASSERT_TRUE(writeWholeFile(dir / "mine", "x", {}, refusal)) << refusal.text();
    EXPECT_EQ(modeOf(dir / "mine"), 0750u);
    // Chosen bits lose their special ones too.
    ASSERT_TRUE(writeWholeFile(dir / "mine", "x", {.mode = 04755, .replace = true}, refusal));
    EXPECT_EQ(modeOf(dir / "mine"), 0755u);

    if (!canActAsOthers()) GTEST_SKIP() << "another user's file needs root";
    writeBytes(dir / "planted", "");
    ASSERT_EQ(chown((dir / "planted").c_str(), nobody, nobody), 0);
    chmod((dir / "planted").c_str(), 06777);
    ASSERT_TRUE(writeWholeFile(dir / "planted", "traffic", {}, refusal)) << refusal.text();
    struct stat st {};
    ASSERT_EQ(stat((dir / "planted").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, ordinaryNewMode());
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(FilesTest, OneRunWritesAFileAtATimeAndNeverOverOneWrittenSinceItLooked) {
    ScratchDir dir;
    const std::string path = dir / "&KE42";
    HostFiles first, second;
    int handle = -1;
    ASSERT_EQ(first.openPath(path, OpenMode::write, handle), 0);
    ASSERT_EQ(first.writeFile(handle, "first\r\n", 7), 0);
    // While the first run writes it, a second one is refused and changes nothing.
    EXPECT_EQ(writeThrough(second, path, "second\r\n"), permissionDenied);
    EXPECT_EQ(second.lastRefusal().text(), "cannot write " + path + ": another run is writing it");
    EXPECT_EQ(first.closeFile(handle), 0);
    EXPECT_EQ(readBytes(path), "first\r\n");

    // A run that found the file absent, or empty, never replaces one that has been
    // written since; an empty one that stayed as it was it does replace.
    struct Case {
        const char* before;  // nullptr: absent
        const char* meanwhile;
        int failure;
    };
    const Case cases[] = {
        {nullptr, "refiled\r\n", permissionDenied},
        {"", "refiled\r\n", permissionDenied},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        unlink(path.c_str());
        if (c.before) writeBytes(path, c.before);
        HostFiles late;
        const int looked = openToRead(late, path);
        EXPECT_EQ(looked, c.before ? 0 : fileNotFound);
        if (c.meanwhile) {
            FileRefusal refusal;
            ASSERT_TRUE(writeWholeFile(path, c.meanwhile, {}, refusal)) << refusal.text();
        }
        EXPECT_EQ(writeThrough(late, path, "late\r\n"), c.failure) << late.lastRefusal().text();
        EXPECT_EQ(readBytes(path), c.failure ? c.meanwhile : "late\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"&KE42"});
    }
}

// A run of one user killed while it writes, in a sticky directory shared by everyone:
// what it leaves, which no other user may remove, blocks no other user's run, and a
// later run of its own user removes it.
TEST(FilesTest, AnotherUsersKilledRunBlocksNoOne) {
    if (!canActAsOthers()) GTEST_SKIP() << "a second user's run needs root";
    constexpr uid_t second = 65533;
    for (mode_t killedMask : {077, 022}) {
        SCOPED_TRACE(testing::Message() << "the killed run's umask " << std::oct << killedMask);
        ScratchDir dir;
        chmod(dir.path().c_str(), 0755);
        const std::string shared = dir / "shared";
        mkdir(shared.c_str(), 0777);
        chmod(shared.c_str(), 01777);
        const int killed = asUser(nobody, killedMask, [&] {
            HostFiles files;
            int handle = -1;
            if (files.openPath(shared + "/&KE45", OpenMode::write, handle) != 0) return 251;
            files.writeFile(handle, "PARTIAL", 7);
            raise(SIGKILL);
            return 252;
        });
        ASSERT_EQ(killed, -SIGKILL);
        const std::vector<std::string> left = {temporaryName("&KE45"), claimName("&KE45")};
        ASSERT_EQ(dir.names("shared"), left);

        // Another user's run completes, and leaves what it cannot remove as it was.
        const int other = asUser(second, 022, [&] {
            HostFiles files;
            return writeThrough(files, shared + "/&KE45", "TRAFFIC\r\n");
        });
        EXPECT_EQ(other, 0);
        EXPECT_EQ(readBytes(shared + "/&KE45"), "TRAFFIC\r\n");
        EXPECT_EQ(dir.names("shared"), (std::vector<std::string>{"&KE45", left[0], left[1]}));

        // The killed run's user removes it at its next run.
        const int owner = asUser(nobody, killedMask, [&] {
            HostFiles files;
            return writeThrough(files, shared + "/&KE46", "TRAFFIC\r\n");
        });
        EXPECT_EQ(owner, 0);
        EXPECT_EQ(dir.names("shared"), (std::vector<std::string>{"&KE45", "&KE46"}));
    }
}

// Two runs of different users on one file in a shared directory: the loser ends with
// "Permission denied" as a loser of the same user's runs does, whether it meets the
// winner's temporary file (which a mode of 0600 keeps it from looking at) or the file
// that the winner has published.
TEST(FilesTest, TheLoserOfTwoUsersRunsEndsAsTheSameUsersWould) {
    if (!canActAsOthers()) GTEST_SKIP() << "a second user's run needs root";
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string shared = dir / "shared";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    const std::string path = shared + "/&KE42";
    const mode_t savedMask = umask(077);  // the winner's files: 0600, its temporary too

    // The winner writes while the loser comes.
    {
        HostFiles winner;
        int handle = -1;
        ASSERT_EQ(winner.openPath(path, OpenMode::write, handle), 0);
        ASSERT_EQ(winner.writeFile(handle, "WINNER\r\n", 8), 0);
        const int loser = asNobody([&] {
            HostFiles files;
            int probe = -1;
            if (files.openPath(path, OpenMode::read, probe) != fileNotFound) return 251;
            return writeThrough(files, path, "LOSER\r\n");
        });
        EXPECT_EQ(loser, permissionDenied) << "meeting the winner's temporary file";
        EXPECT_EQ(winner.closeFile(handle), 0);
    }
    EXPECT_EQ(readBytes(path), "WINNER\r\n");
    unlink(path.c_str());

    // The winner publishes between the loser's look and its open for writing.
    int looked[2], published[2];
    ASSERT_EQ(pipe(looked), 0);
    ASSERT_EQ(pipe(published), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(250);
        HostFiles files;
        int probe = -1;
        if (files.openPath(path, OpenMode::read, probe) != fileNotFound) _exit(251);
        char c = 'l';
        if (write(looked[1], &c, 1) != 1 || read(published[0], &c, 1) != 1) _exit(252);
        _exit(writeThrough(files, path, "LOSER\r\n"));
    }
    char c = 0;
    ASSERT_EQ(read(looked[0], &c, 1), 1);
    FileRefusal refusal;
    EXPECT_TRUE(writeWholeFile(path, "WINNER\r\n", {}, refusal)) << refusal.text();
    ASSERT_EQ(write(published[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), permissionDenied) << "meeting the winner's published file";
    EXPECT_EQ(readBytes(path), "WINNER\r\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(dir.names("shared"), std::vector<std::string>{"&KE42"});
    for (int fd : {looked[0], looked[1], published[0], published[1]}) close(fd);
    umask(savedMask);
}

// A read-only file, one with no write bit for anyone, is refused as one that may not be
// written is, even for its owner (whom a rename alone would let replace it), and kept.
TEST(FilesTest, AReadOnlyFileIsNotReplaced) {
    for (mode_t mode : {0444, 0555, 0400}) {
        ScratchDir dir;
        writeBytes(dir / "&KE42.R", "EARLIER\r\n");
        chmod((dir / "&KE42.R").c_str(), mode);
        HostFiles files;
        EXPECT_EQ(writeThrough(files, dir / "&KE42.R", "LATER\r\n"), pathFileAccessError)
            << std::oct << mode;
        EXPECT_EQ(files.lastRefusal().text(),
                  "cannot write " + dir / "&KE42.R" + ": Permission denied");
        EXPECT_EQ(readBytes(dir / "&KE42.R"), "EARLIER\r\n");
        EXPECT_EQ(modeOf(dir / "&KE42.R"), mode);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"&KE42.R"});
    }
}

TEST(FilesTest, SpecialFilesAreRefusedAtOnceInEitherDirection) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // A device of its own where root could replace the machine's /dev/zero.
    std::string zero = "/dev/zero";
    if (geteuid() == 0 && mknod((dir / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        zero = dir / "zero";
    ASSERT_EQ(symlink(zero.c_str(), (dir / "zero-link").c_str()), 0);

    // An open that waited on the FIFO would hang the test: the alarm ends it instead.
    alarm(20);
    for (const char* name : {"fifo", "zero-link"}) {
        HostFiles files;
        EXPECT_EQ(openToRead(files, dir / name), pathFileAccessError) << name;
        EXPECT_EQ(files.lastRefusal().text(), dir / name + " is not a regular file");
        EXPECT_EQ(writeThrough(files, dir / name, "x"), pathFileAccessError) << name;
        EXPECT_NE(files.lastRefusal().text().find(" is not a regular file"), std::string::npos);
    }
    alarm(0);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat(zero.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::vector<std::string> names = {"fifo", "zero-link"};
    if (zero != "/dev/zero") names.insert(names.begin() + 1, "zero");
    EXPECT_EQ(dir.names(), names);  // no temporary file
}

TEST(FilesTest, ANameOfFullLengthIsWritten) {
    ScratchDir dir;
    FileRefusal refusal;
    for (std::size_t length : {251, 255}) {
        const std::string name = "&KE" + std::string(length - 3, '4');
        ASSERT_TRUE(writeWholeFile(dir / name, "traffic", {}, refusal))
            << length << ": " << refusal.text();
        EXPECT_EQ(readBytes(dir / name), "traffic");
        ASSERT_TRUE(writeWholeFile(dir / name, "again", {}, refusal)) << refusal.text();
        EXPECT_EQ(readBytes(dir / name), "again");
        unlink((dir / name).c_str());
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

TEST(FilesTest, AWritingRunRemovesDeadRunsTemporaryFilesAndNoLivingOnes) {
    ScratchDir dir;
    // Left by runs killed while writing &KE7 and &KE42.R; &KE8's run is still writing.
    auto leave = [&](const std::string& name, long pid) {
        ClaimOwner owner = thisRun();
        owner.pid = pid;
        writeBytes(dir / claimName(name), ownerRecord(owner));
        writeBytes(dir / temporaryName(name), "partial");
    };
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    leave("&KE7", child);
    leave("&KE42.R", child);
    const OpenDirectory directory(dir.path());
    Claim living = takeClaim(directory.fd, "&KE8");
    ASSERT_GE(living.fd, 0);
    writeBytes(dir / temporaryName("&KE8"), "partial");

    FileRefusal refusal;
    ASSERT_TRUE(writeWholeFile(dir / "&KE7", "traffic", {}, refusal)) << refusal.text();
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"&KE7", temporaryName("&KE8"), claimName("&KE8")}));
    EXPECT_EQ(readBytes(dir / temporaryName("&KE8")), "partial");
    dropClaim(directory.fd, "&KE8", living);
}

// A file taken away at once after its publish (as the receiving system takes a transfer
// file) was published all the same: a success, which invites no second transfer. One
// replaced by another is not.
TEST(FilesTest, AFileTakenAwayRightAfterItsPublishWasPublished) {
    for (bool replaced : {false, true}) {
        ScratchDir dir;
        HostFiles files;
        files.fault = [&](FileStep step, const std::string&) {
            if (step == FileStep::checkPublished) {
                if (replaced)
                    writeBytes(dir / "&KE42.R", "ANOTHER\r\n");
                else
                    unlink((dir / "&KE42.R").c_str());
            }
            return 0;
        };
        const int failure = writeThrough(files, dir / "&KE42.R", "ATS KE42 TFC ()\r\n");
        if (replaced) {
            EXPECT_EQ(failure, pathFileAccessError);
            EXPECT_EQ(files.lastRefusal().text(), dir / "&KE42.R" + " is not the file this run wrote");
            EXPECT_EQ(readBytes(dir / "&KE42.R"), "ANOTHER\r\n");
        } else {
            EXPECT_EQ(failure, 0) << files.lastRefusal().text();
            EXPECT_EQ(dir.names(), std::vector<std::string>{});
        }
    }
}

TEST(FilesTest, FailureToSyncTheDirectoryFailsTheClose) {
    ScratchDir dir;
    HostFiles files;
    files.fault = [](FileStep step, const std::string&) {
        return step == FileStep::syncDirectory ? EIO : 0;
    };
    EXPECT_EQ(writeThrough(files, dir / "&KE42", "traffic"), deviceIoError);
    // The line says that the file is under its name, so that nobody sends it again.
    EXPECT_EQ(files.lastRefusal().text(), "published " + dir / "&KE42" + ", but cannot sync " +
                                              dir.path() + ": Input/output error");
    EXPECT_EQ(files.accountOf("&KE42").refusal, files.lastRefusal().text());
    EXPECT_EQ(readBytes(dir / "&KE42"), "traffic");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"&KE42"});
}

TEST(FilesTest, AMoveOfAFileAsItWasReadTakesOnlyThatFile) {
    ScratchDir dir;
    writeBytes(dir / "A", "checked");
    HostFiles files;
    std::string bytes;
    struct stat read {};
    FileRefusal refusal;
    ASSERT_TRUE(readWholeFile(files, dir / "A", bytes, refusal, &read)) << refusal.text();
    // Written to since the read, in place or by a file put at its name: left as it is.
    for (const bool replaced : {false, true}) {
        if (replaced) {
            writeBytes(dir / "new", "checked");
            std::rename((dir / "new").c_str(), (dir / "A").c_str());
        } else {
            std::ofstream(dir / "A", std::ios::app) << " and more";
        }
        EXPECT_FALSE(moveWithoutReplacing(files, dir / "A", dir / "B", refusal, &read));
        EXPECT_EQ(refusal.text(), "will not move " + dir / "A" + ": it changed since it was read");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"A"});
    }
    ASSERT_TRUE(readWholeFile(files, dir / "A", bytes, refusal, &read)) << refusal.text();
    ASSERT_TRUE(moveWithoutReplacing(files, dir / "A", dir / "B", refusal, &read))
        << refusal.text();
    EXPECT_EQ(readBytes(dir / "B"), "checked");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"B"});
}

}  // namespace
}  // namespace kel
