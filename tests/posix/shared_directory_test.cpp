// The rules of writing where others write: the links written through, the permission
// bits passed on, the temporary file's name and its lock.
#include "host/posix/shared_directory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>

#include "tests/support/scratch_site.h"

namespace kel {
namespace {

using test::scratch::exists;
using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::writeBytes;

constexpr uid_t runner = 1000, owner = 1001, other = 1002;

// A directory open as the files of a run hold it.
struct OpenDirectory {
    int fd;
    explicit OpenDirectory(const std::string& path)
        : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenDirectory() { close(fd); }
};

struct stat directoryWith(mode_t mode, uid_t uid) {
    struct stat st {};
    st.st_mode = S_IFDIR | mode;
    st.st_uid = uid;
    return st;
}

TEST(SharedDirectory, LinksFollowedAsTheKernelFollowsThemInSharedDirectories) {
    struct Case {
        mode_t directoryMode;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        // Sticky and world-writable: only the runner's and the directory owner's links.
        {01777, runner, true},
        {01777, owner, true},
        {01777, other, false},
        {01757, other, false},
        // Anything less shared: every link.
        {00777, other, true},  // not sticky
        {01775, other, true},  // sticky, only group-writable
        {01770, other, true},
        {00755, other, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mayFollowLink(c.linkOwner, directoryWith(c.directoryMode, owner), runner),
                  c.followed)
            << "directory " << std::oct << c.directoryMode << std::dec << ", link of "
            << c.linkOwner;
    }
    // Root is held to the same rule.
    EXPECT_FALSE(mayFollowLink(other, directoryWith(01777, owner), 0));
    EXPECT_TRUE(mayFollowLink(0, directoryWith(01777, owner), 0));
}

TEST(SharedDirectory, AReplacedFilePassesOnItsModeOnlyToItsOwnerAndNeverItsSpecialBits) {
    struct Case {
        mode_t replacedMode;
        uid_t replacedOwner;
        nlink_t links;
        mode_t expected;
    };
    const mode_t fresh = 0644;  // 0666 less a umask of 022
    const Case cases[] = {
        {0640, runner, 1, 0640},
        {0600, runner, 1, 0600},
        {0777, runner, 1, 0777},
        {06777, runner, 1, 0777},  // setuid and setgid go
        {01755, runner, 1, 0755},  // and sticky
        {06777, other, 1, fresh},  // another user's file: an ordinary new file's mode
        {0600, other, 1, fresh},
        {0666, other, 1, fresh},
        // The runner's file with a second link, which another user may have made to it:
        // an ordinary new file's mode.
        {0666, runner, 2, fresh},
        {0600, runner, 3, fresh},
        {0666, other, 2, fresh},
    };
    for (const Case& c : cases) {
        struct stat replaced {};
        replaced.st_mode = S_IFREG | c.replacedMode;
        replaced.st_uid = c.replacedOwner;
        replaced.st_nlink = c.links;
        EXPECT_EQ(replacementMode(&replaced, runner, fresh), c.expected)
            << std::oct << c.replacedMode << std::dec << " of " << c.replacedOwner << ", "
            << c.links << " links";
    }
    EXPECT_EQ(replacementMode(nullptr, runner, fresh), fresh);
    EXPECT_EQ(replacementMode(nullptr, runner, 06777), 0777u);
}

TEST(SharedDirectory, TheTemporaryNameFitsWheneverTheNameFits) {
    for (std::size_t length : {1, 8, 200, 240, 241, 251, 254, 255}) {
        for (char c : {'A', 'R'}) {
            const std::string name = std::string(length - 1, 'K') + c;
            const std::string temp = temporaryName(name);
            EXPECT_LE(temp.size(), std::size_t{NAME_MAX}) << length;
            EXPECT_EQ(temp[0], '.') << length;
            EXPECT_FALSE(temp.ends_with(".R") || temp.ends_with(".r")) << temp;
            EXPECT_TRUE(isTemporaryName(temp)) << temp;
            EXPECT_FALSE(isTemporaryName(name)) << name;
        }
    }
    EXPECT_EQ(temporaryName("&KE42"), temporaryName("&KE42"));  // the same for every run
    // and for every case of the name, so that every run writing it takes the same lock
    EXPECT_EQ(temporaryName("&ke42"), temporaryName("&KE42"));
    EXPECT_EQ(temporaryName(std::string(250, 'x') + "A"),
              temporaryName(std::string(250, 'X') + "a"));
    EXPECT_NE(temporaryName("&KE42"), temporaryName("&KE42.R"));
    // Long names that differ only at their end still get temporary names of their own.
    const std::string longName(250, 'X');
    EXPECT_NE(temporaryName(longName + "1"), temporaryName(longName + "2"));
    // A long name of several-byte characters is never cut inside one.
    std::string accented;
    while (accented.size() < 250) accented += "\xC3\x84";  // Ä
    const std::string temp = temporaryName(accented);
    const std::size_t cut = temp.find('~');
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ((cut - 1) % 2, 0u) << temp;
    EXPECT_FALSE(isTemporaryName(".profile"));
    EXPECT_FALSE(isTemporaryName(".&KE42.AbC123"));
}

TEST(SharedDirectory, ATemporaryFileIsHeldByOneRunAndTakenOverOnlyFromADeadOne) {
    ScratchDir dir;
    const OpenDirectory directory(dir.path());
    const std::string name = temporaryName("&KE42");
    const std::string temp = dir / name;

    HeldTemporary first = holdTemporary(directory.fd, name, 0640);
    ASSERT_GE(first.fd, 0) << first.error;
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(write(first.fd, "living", 6), 6);

    // While it is held, a second run gets nothing and leaves it as it is.
    HeldTemporary second = holdTemporary(directory.fd, name, 0640);
    EXPECT_EQ(second.fd, -1);
    EXPECT_EQ(second.error, EWOULDBLOCK);
    EXPECT_EQ(readBytes(temp), "living");

    // Once its run is gone, the next run takes a new file of its own in its place.
    close(first.fd);
    HeldTemporary third = holdTemporary(directory.fd, name, 0600);
    ASSERT_GE(third.fd, 0) << third.error;
    EXPECT_EQ(readBytes(temp), "");
    close(third.fd);

    // What is not a temporary file is never taken for one.
    unlink(temp.c_str());
    ASSERT_EQ(symlink("elsewhere", temp.c_str()), 0);
    EXPECT_EQ(holdTemporary(directory.fd, name, 0600).error, EEXIST);
    EXPECT_FALSE(exists(dir / "elsewhere"));
}

TEST(SharedDirectory, DeadRunsTemporaryFilesAreRemovedAndLivingOnesKept) {
    ScratchDir dir;
    const std::string dead = temporaryName("&KE1"), living = temporaryName("&KE2"),
                      mine = temporaryName("&KE3");
    writeBytes(dir / dead, "partial");
    writeBytes(dir / living, "partial");
    writeBytes(dir / mine, "partial");
    writeBytes(dir / ".&KE4.Xy12Ab", "another program's");
    writeBytes(dir / "&KE5", "traffic");
    ASSERT_EQ(symlink("&KE5", (dir / temporaryName("&KE6")).c_str()), 0);
    const int holder = open((dir / living).c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    const OpenDirectory directory(dir.path());
    removeDeadTemporaries(directory.fd, mine);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"&KE5", living, mine, ".&KE4.Xy12Ab",
                                                     temporaryName("&KE6")}));
    close(holder);
    removeDeadTemporaries(directory.fd, "");
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"&KE5", ".&KE4.Xy12Ab", temporaryName("&KE6")}));
}

}  // namespace
}  // namespace kel
