#include "host/exit_cleanup.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kel {
namespace {

namespace fs = std::filesystem;

TEST(ExitCleanupTest, RemovesTheRememberedTemporaryFilesOnly) {
    std::string pattern = (fs::temp_directory_path() / "kel-cleanup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    auto made = [&](const std::string& name) {
        std::ofstream(dir + "/" + name) << "x";
        return dir + "/" + name;
    };

    int kept = cleanup::rememberTempFile(made(".published"));
    int removed = cleanup::rememberTempFile(made(".unfinished"));
    ASSERT_GE(kept, 0);
    ASSERT_GE(removed, 0);
    cleanup::forgetTempFile(kept);
    // A path too long for the table is not remembered.
    EXPECT_EQ(cleanup::rememberTempFile(dir + "/" + std::string(5000, 'x')), -1);

    // When the table is full the next file is refused, and those remembered before
    // are still removed.
    std::vector<int> slots;
    for (int i = 0; i < 100; ++i) {
        int slot = cleanup::rememberTempFile(made(".more" + std::to_string(i)));
        if (slot < 0) break;
        slots.push_back(slot);
    }
    ASSERT_LT(slots.size(), 100u);
    std::string refused = dir + "/.more" + std::to_string(slots.size());

    cleanup::removeTempFilesNow();
    EXPECT_TRUE(fs::exists(dir + "/.published"));
    EXPECT_FALSE(fs::exists(dir + "/.unfinished"));
    EXPECT_FALSE(fs::exists(dir + "/.more0"));
    EXPECT_TRUE(fs::exists(refused));

    cleanup::forgetTempFile(removed);
    for (int slot : slots) cleanup::forgetTempFile(slot);
    // A slot given back is free again.
    int again = cleanup::rememberTempFile(made(".again"));
    EXPECT_GE(again, 0);
    cleanup::forgetTempFile(again);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kel
