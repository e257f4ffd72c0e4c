// The rules of writing where others write: the links written through.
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

}  // namespace
}  // namespace kel
