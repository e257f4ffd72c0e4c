// The way to a directory walked one component at a time: links on it followed only as
// the kernel follows them in shared directories, directories that may be searched but
// not read still reached, and the files of DOS names reached only along that walk.
#include "host/posix/directory_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "common/failure.h"
#include "host/files.h"
#include "tests/support/other_user.h"
#include "tests/support/scratch_site.h"

namespace kel {
namespace {

using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::writeBytes;

using test::canActAsOthers;
using test::nobody;
constexpr uid_t directoryOwner = 65533;

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void plantLink(const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(lchown(link.c_str(), owner, owner == geteuid() ? getegid() : owner), 0) << link;
}

// step's result as nobody when the test runs as root (for whom every directory may be
// read), else as the runner.
int asAnotherUser(const std::function<int()>& step) {
    return canActAsOthers() ? test::asNobody(step) : step();
}

// Where no directory is shared, the walk goes where the kernel's own would.
TEST(DirectoryWalk, GoesWhereTheKernelGoesThroughLinksThatAreNotShared) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "a/b");
    writeBytes(dir / "file", "");
    plantLink("a/b", dir / "rel", geteuid());
    plantLink(dir / "a", dir / "abs", geteuid());
    plantLink("..", dir / "a/up", geteuid());
    plantLink("rel/", dir / "chain", geteuid());
    plantLink("loop", dir / "loop", geteuid());
    plantLink("nowhere", dir / "dangling", geteuid());

    struct Case {
        const char* path;     // below the scratch directory
        const char* reached;  // where it leads, or nullptr
        int error;
    };
    const Case cases[] = {
        {"a/b", "a/b", 0},
        {"a//b/", "a/b", 0},
        {"", "", 0},
        {"./a/../a", "a", 0},
        {"rel", "a/b", 0},          // a relative link, from its own directory
        {"abs/b", "a/b", 0},        // an absolute one, from the root
        {"a/up/a/b", "a/b", 0},     // a link to its directory's parent
        {"chain/..", "a", 0},       // a link to a link; then the parent of its target
        {"file", nullptr, ENOTDIR},
        {"file/x", nullptr, ENOTDIR},
        {"missing/x", nullptr, ENOENT},
        {"dangling", nullptr, ENOENT},
        {"loop", nullptr, ELOOP},
    };
    for (const Case& c : cases) {
        DirectoryWalk walk;
        const bool reached = walk.walk(dir / c.path);
        EXPECT_EQ(reached, c.reached != nullptr) << c.path;
        EXPECT_EQ(walk.error(), c.error) << c.path;
        EXPECT_EQ(walk.refusedLink(), "") << c.path;
        if (c.reached && reached) {
            EXPECT_EQ(walk.status().st_ino, inodeOf(dir / c.reached)) << c.path;
            EXPECT_TRUE(walk.readable()) << c.path;
        }
    }

    // From a directory held open, in its own words.
    DirectoryWalk top;
    ASSERT_TRUE(top.walk(dir.path()));
    DirectoryWalk walk(top.fd(), dir.path());
    ASSERT_TRUE(walk.walk("rel"));
    EXPECT_EQ(walk.path(), dir / "a/b");
    const int held = walk.release();
    EXPECT_EQ(walk.fd(), -1);
    close(held);
}

// A link on the way is followed only where the kernel's rule for shared directories would
// follow it, whatever its setting: a table of the directory's modes and the link's owner.
TEST(DirectoryWalk, ALinkOnTheWayIsFollowedOnlyWhereTheRuleForSharedDirectoriesWould) {
    if (!canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    struct Case {
        mode_t directoryMode;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {01777, nobody, false},  // another user's in a sticky, world-writable directory
        {01777, 0, true},        // the runner's own
        {01777, directoryOwner, true},
        {02775, nobody, true},  // a group-shared directory
        {01775, nobody, true},  // sticky, not world-writable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "directory " << std::oct << c.directoryMode << std::dec
                                        << ", link of " << c.linkOwner);
        ScratchDir dir;
        chmod(dir.path().c_str(), 0755);
        mkdir((dir / "shared").c_str(), 0700);
        ASSERT_EQ(chown((dir / "shared").c_str(), directoryOwner, directoryOwner), 0);
        chmod((dir / "shared").c_str(), c.directoryMode);
        mkdir((dir / "private").c_str(), 0700);
        mkdir((dir / "private/sub").c_str(), 0700);
        plantLink("../private", dir / "shared/L", c.linkOwner);

        DirectoryWalk walk;
        EXPECT_EQ(walk.walk(dir / "shared/L/sub"), c.followed);
        if (c.followed) {
            EXPECT_EQ(walk.status().st_ino, inodeOf(dir / "private/sub"));
        } else {
            EXPECT_EQ(walk.refusedLink(), dir / "shared/L");
            EXPECT_EQ(walk.error(), 0);
            EXPECT_FALSE(walk.enter("sub")) << "a refused walk goes no further";
        }
    }

    // A link met on the way that a link leads: the runner's own link, in its own
    // directory, to a place behind another user's link in a shared one.
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    mkdir((dir / "shared").c_str(), 0777);
    chmod((dir / "shared").c_str(), 01777);
    mkdir((dir / "private").c_str(), 0700);
    mkdir((dir / "mine").c_str(), 0700);
    plantLink("../private", dir / "shared/L", nobody);
    plantLink("../shared/L", dir / "mine/in", 0);
    DirectoryWalk walk;
    EXPECT_FALSE(walk.walk(dir / "mine/in"));
    EXPECT_EQ(walk.refusedLink(), dir / "mine/../shared/L");
}

// A directory that may be searched but not read (a drop box) is held to be reached
// through, and a directory below it is reached as any other.
TEST(DirectoryWalk, ADirectoryThatMayBeSearchedButNotReadIsReachedThrough) {
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    mkdir((dir / "box").c_str(), 0700);
    mkdir((dir / "box/inner").c_str(), 0777);
    chmod((dir / "box/inner").c_str(), 0777);
    chmod((dir / "box").c_str(), 0733);
    const std::string box = dir / "box", inner = dir / "box/inner";
    const int result = asAnotherUser([&] {
        DirectoryWalk walk;
        if (!walk.walk(box) || walk.readable()) return 1;
        if (!walk.enter("inner") || !walk.readable()) return 2;
        // The files of a run are written into it and below it as before.
        FileRefusal refusal;
        if (!writeWholeFile(box + "/&KE42", "in the box\r\n", {}, refusal)) return 3;
        if (!writeWholeFile(inner + "/&KE43", "below it\r\n", {}, refusal)) return 4;
        std::string bytes;
        if (!readWholeFile(inner + "/&KE43", bytes, refusal) || bytes != "below it\r\n") return 5;
        return 0;
    });
    chmod(box.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(box + "/&KE42"), "in the box\r\n");
}

// Another user's link in a shared parent of the site's directories, under a name that the
// site's DOS names map to: nothing is read or written through it, under any case of the
// name, nor through a link whose target's way passes it; the names behind it are not
// looked at either.
TEST(DirectoryWalkOfFiles, AnotherUsersLinkInASharedParentLeadsNowhere) {
    if (!canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string site = dir / "site";
    mkdir(site.c_str(), 0777);
    chmod(site.c_str(), 01777);
    mkdir((site + "/tfc").c_str(), 0755);
    mkdir((dir / "private").c_str(), 0700);
    writeBytes(dir / "private/&KE42", "ROOT ONLY\r\n");
    chmod((dir / "private/&KE42").c_str(), 0600);
    plantLink("../private", site + "/TFC", nobody);
    plantLink("../TFC/&KE43", site + "/tfc/&KE43", 0);  // the runner's own

    struct Case {
        const char* dosName;
        OpenMode mode;
        const char* link;  // the link refused, below the site
    };
    const Case cases[] = {
        {"TFC\\&KE42", OpenMode::read, "TFC"},
        {"TFC\\&KE42", OpenMode::write, "TFC"},
        {"Tfc\\&KE44", OpenMode::write, "TFC"},  // the first like it in byte order
        {"C:\\site\\TFC\\&KE42", OpenMode::read, "TFC"},
        {"tfc\\&KE43", OpenMode::read, "tfc/../TFC"},
        {"tfc\\&KE43", OpenMode::write, "tfc/../TFC"},
    };
    for (const Case& c : cases) {
        const bool reading = c.mode == OpenMode::read;
        SCOPED_TRACE(testing::Message() << c.dosName << (reading ? ", read" : ", written"));
        HostFiles files(dir.path(), site);
        int handle = -1;
        int failure = files.openFile(c.dosName, c.mode, handle);
        if (!failure && !reading) {
            files.writeFile(handle, "TRAFFIC\r\n", 9);
            failure = files.closeFile(handle);
        }
        EXPECT_EQ(failure, pathFileAccessError);
        EXPECT_EQ(files.lastRefusal().text(), std::string("will not ") +
                                                  (reading ? "read" : "write") + " through " +
                                                  site + "/" + c.link + ", another user's link");
    }
    EXPECT_EQ(readBytes(dir / "private/&KE42"), "ROOT ONLY\r\n");
    EXPECT_EQ(dir.names("private"), std::vector<std::string>{"&KE42"});
    EXPECT_EQ(dir.names("site/tfc"), std::vector<std::string>{"&KE43"});
    // The exact name of the site's own directory is its own.
    HostFiles files(dir.path(), site);
    int handle = -1;
    EXPECT_EQ(files.openFile("tfc\\&KE42", OpenMode::read, handle), fileNotFound);
    // The case of a name behind the link is not looked up.
    EXPECT_EQ(hostPathFor("TFC\\&ke42", dir.path(), site), site + "/TFC/&ke42");
}

// Links on the way that the rule lets be followed still lead where they lead, for
// reading and writing, found under any case of their names.
TEST(DirectoryWalkOfFiles, AllowedLinksOnTheWayAreFollowed) {
    if (!canActAsOthers()) GTEST_SKIP() << "planting another user's link needs root";
    ScratchDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string site = dir / "site";
    mkdir(site.c_str(), 0777);
    chmod(site.c_str(), 01777);
    mkdir((dir / "group").c_str(), 0775);
    chmod((dir / "group").c_str(), 02775);
    mkdir((dir / "private").c_str(), 0700);
    writeBytes(dir / "private/&KE42", "ROOT ONLY\r\n");
    plantLink(dir / "private", site + "/OWN", 0);
    plantLink("../private", dir / "group/G", nobody);

    HostFiles files(dir.path(), site);
    int handle = -1;
    ASSERT_EQ(files.openFile("own\\&ke42", OpenMode::read, handle), 0)
        << files.lastRefusal().text();
    char buffer[32];
    std::size_t got = 0;
    ASSERT_EQ(files.readFile(handle, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "ROOT ONLY\r\n");
    files.closeFile(handle);
    for (const char* name : {"OWN\\&KE44", "\\group\\g\\&KE45"}) {
        ASSERT_EQ(files.openFile(name, OpenMode::write, handle), 0)
            << name << ": " << files.lastRefusal().text();
        ASSERT_EQ(files.writeFile(handle, "TRAFFIC\r\n", 9), 0);
        EXPECT_EQ(files.closeFile(handle), 0) << name << ": " << files.lastRefusal().text();
    }
    EXPECT_EQ(dir.names("private"), (std::vector<std::string>{"&KE42", "&KE44", "&KE45"}));
    EXPECT_EQ(readBytes(dir / "private/&KE45"), "TRAFFIC\r\n");
}

}  // namespace
}  // namespace kel
