// The rules of writing where others write: the links written through and the permission
// bits passed on.
#include "host/shared_directory.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

constexpr uid_t runner = 1000, owner = 1001, other = 1002;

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
        {00777, other, true},   // not sticky
        {01775, other, true},   // sticky, only group-writable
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
        mode_t expected;
    };
    const mode_t fresh = 0644;  // 0666 less a umask of 022
    const Case cases[] = {
        {0640, runner, 0640},
        {0600, runner, 0600},
        {0777, runner, 0777},
        {06777, runner, 0777},  // setuid and setgid go
        {01755, runner, 0755},  // and sticky
        {06777, other, fresh},  // another user's file: an ordinary new file's mode
        {0600, other, fresh},
        {0666, other, fresh},
    };
    for (const Case& c : cases) {
        struct stat replaced {};
        replaced.st_mode = S_IFREG | c.replacedMode;
        replaced.st_uid = c.replacedOwner;
        EXPECT_EQ(replacementMode(&replaced, runner, fresh), c.expected)
            << std::oct << c.replacedMode << std::dec << " of " << c.replacedOwner;
    }
    EXPECT_EQ(replacementMode(nullptr, runner, fresh), fresh);
    EXPECT_EQ(replacementMode(nullptr, runner, 06777), 0777u);
}

}  // namespace
}  // namespace kel
