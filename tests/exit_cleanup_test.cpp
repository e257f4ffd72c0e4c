#include "host/exit_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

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

// Standard error a pipe, as when it goes to a log: the lines with their control codes
// as "?", and an end by a signal named; with standard error on a terminal, nothing.
TEST(ExitCleanupTest, DiagnosticLinesOnStandardErrorThatIsNotTheTerminal) {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    int savedError = dup(STDERR_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    cleanup::setDiagnosticPrefix("flag: ");
    const std::string line = "kvt: not refiled: TFC\\&KE\x1b[2J42";
    cleanup::writeDiagnosticNow(line.data(), line.size());
    cleanup::noteSignalEndNow(SIGTERM);
    cleanup::noteSignalEndNow(50);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    char buffer[512];
    ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    close(pipeFds[0]);
    close(pipeFds[1]);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              "kvt: not refiled: TFC\\&KE?[2J42\n"
              "flag: ended by signal SIGTERM\n"
              "flag: ended by signal 50\n");

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    savedError = dup(STDERR_FILENO);
    dup2(terminal, STDERR_FILENO);
    cleanup::setDiagnosticPrefix("flag: ");
    cleanup::writeDiagnosticNow(line.data(), line.size());
    cleanup::noteSignalEndNow(SIGINT);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    usleep(20000);
    EXPECT_LT(read(master, buffer, sizeof buffer), 0) << "written to the terminal";
    close(terminal);
    close(master);
    cleanup::setDiagnosticPrefix("");
}

// A file remembered by its directory and identity is removed there, even once its
// directory has been renamed, and another file put under its name in the new directory
// is left alone.
TEST(ExitCleanupTest, RemovesTheRememberedFileInItsOwnDirectoryOnly) {
    std::string pattern = (fs::temp_directory_path() / "kel-cleanup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    fs::create_directory(dir + "/TFC");
    std::ofstream(dir + "/TFC/.temp") << "this run's";
    const int directory = open((dir + "/TFC").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/TFC/.temp").c_str(), &st), 0);
    const int slot = cleanup::rememberTempFile(directory, ".temp", st.st_dev, st.st_ino);
    ASSERT_GE(slot, 0);
    fs::rename(dir + "/TFC", dir + "/TFC.old");
    fs::create_directory(dir + "/TFC");
    std::ofstream(dir + "/TFC/.temp") << "another's";

    cleanup::removeTempFilesNow();
    EXPECT_FALSE(fs::exists(dir + "/TFC.old/.temp"));
    EXPECT_TRUE(fs::exists(dir + "/TFC/.temp"));
    cleanup::forgetTempFile(slot);
    close(directory);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kel
