// The Windows file system as the programs reach it: names, the system's refusals and
// their failure numbers, and a written file that appears only when complete.
#include "host/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_errors.h"
#include "tests/support/test_host.h"

namespace kel {
namespace {

using test::TestHost;

// A scratch directory and the host's files rooted there.
struct Files {
    TestHost host;
    // Must stay below host: members are initialised in the order of declaration, and this one
    // takes its directories from host. Both roots are the same directory, so "C:\X" and "X" reach
    // the same file.
    HostFiles files{host.dir(), host.dir()};

    int open(const std::string& name, OpenMode mode, int& handle) {
        return files.openFile(name, mode, handle);
    }
    // Returns the failure number, or 0 when the open succeeds after all. In that case the handle
    // is discarded, so an unexpected success leaves no open writer behind to disturb the checks
    // that follow.
    int openFails(const std::string& name, OpenMode mode) {
        int handle = -1;
        int failure = files.openFile(name, mode, handle);
        if (failure == 0) files.discardFile(handle);
        return failure;
    }
    // Gives at most the first 256 bytes, which is more than these tests write. The text for a
    // failed open keeps it apart from an empty file.
    std::string read(const std::string& name) {
        int handle = -1;
        if (open(name, OpenMode::read, handle) != 0) return "(not opened)";
        std::string bytes(256, '\0');
        std::size_t got = 0;
        files.readFile(handle, bytes.data(), bytes.size(), got);
        files.closeFile(handle);
        return bytes.substr(0, got);
    }
    // Another process's handle on a file: the sharing it allows.
    HANDLE hold(const std::string& name, DWORD access, DWORD share) {
        // Windows checks sharing for each handle, not each process, so a handle opened here acts
        // like one held elsewhere. OPEN_EXISTING never creates the file; the caller has to check
        // for INVALID_HANDLE_VALUE and close the handle.
        return CreateFileW(widened(host.path(name)).c_str(), access, share, nullptr, OPEN_EXISTING,
                           0, nullptr);
    }
};

TEST(WindowsNames, DosNamesAreWindowsPaths) {
    // On the real host the drive letter is kept and the system resolves the rest.
    EXPECT_EQ(hostPathFor("C:TRAFFIC\\&KE42", "", ""), "C:TRAFFIC\\&KE42");
    // A forward slash in a DOS name comes out as a backslash.
    EXPECT_EQ(hostPathFor("C:\\TFC/M42.M$", "", ""), "C:\\TFC\\M42.M$");
    EXPECT_EQ(hostPathFor("TFC\\CAF\x82", "", ""), "TFC\\CAF\u00e9");
    // Below a scratch directory the drive goes.
    EXPECT_EQ(hostPathFor("C:\\TFC\\X", "R", "B"), "R\\TFC\\X");
    // With no backslash after the drive, the name is relative and goes below the second directory,
    // B; the rooted name above goes below the first, R.
    EXPECT_EQ(hostPathFor("C:TFC\\X", "R", "B"), "B\\TFC\\X");
    // The second directory already ends in a separator, so no other is put in between.
    EXPECT_EQ(hostPathFor("X", "R", "B/"), "B/X");
}

TEST(WindowsNames, TheSystemTakesNamesWithoutRegardToCase) {
    Files f;
    f.host.makeDirectory("tfc");
    f.host.writeFile("tfc/message.m$", "DE X\r\n");
    EXPECT_EQ(f.read("TFC\\MESSAGE.M$"), "DE X\r\n");
    // The rooted name finds the same file because the drive is dropped and the scratch directory
    // stands for its root.
    EXPECT_EQ(f.read("C:\\Tfc\\Message.M$"), "DE X\r\n");
}

TEST(WindowsNames, CodePage437NamesAreTheirUnicodeCharacters) {
    Files f;
    int handle = -1;
    ASSERT_EQ(f.open("CAF\x82.TXT", OpenMode::write, handle), 0);
    ASSERT_EQ(f.files.writeFile(handle, "X", 1), 0);
    ASSERT_EQ(f.files.closeFile(handle), 0);
    // Asks the system for the Unicode name directly. Reading back through HostFiles alone would
    // also succeed if both directions mapped byte 0x82 to the same wrong character.
    EXPECT_NE(GetFileAttributesW((widened(f.host.dir()) + L"\\CAF\u00e9.TXT").c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(f.read("CAF\x82.TXT"), "X");
}

TEST(WindowsFiles, RefusalsHaveTheirFailureNumbers) {
    Files f;
    f.host.makeDirectory("DIR");
    f.host.writeFile("FILE", "old\r\n");
    EXPECT_EQ(f.openFails("MISSING", OpenMode::read), fileNotFound);
    EXPECT_EQ(f.openFails("NODIR\\X", OpenMode::read), pathNotFound);
    EXPECT_EQ(f.openFails("NODIR\\X", OpenMode::write), pathNotFound);
    EXPECT_EQ(f.openFails("DIR", OpenMode::read), pathFileAccessError);
    EXPECT_EQ(f.openFails("DIR", OpenMode::write), pathFileAccessError);
    // A device is no disk file: refused at once, never read or written.
    EXPECT_EQ(f.openFails("NUL", OpenMode::read), pathFileAccessError);
    EXPECT_EQ(f.openFails("DIR\\NUL", OpenMode::write), pathFileAccessError);

    // A read-only file is not replaced, whether it is so at the open or made so while
    // it is written.
    const std::wstring file = widened(f.host.path("FILE"));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(f.openFails("FILE", OpenMode::write), pathFileAccessError);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    int handle = -1;
    ASSERT_EQ(f.open("FILE", OpenMode::write, handle), 0);
    ASSERT_EQ(f.files.writeFile(handle, "new\r\n", 5), 0);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(f.files.closeFile(handle), pathFileAccessError);
    EXPECT_EQ(f.files.accountOf("FILE").refusal, windowsErrorText(ERROR_ACCESS_DENIED));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(f.read("FILE"), "old\r\n");
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

TEST(WindowsFiles, AFileHeldByAnotherProcessIsPermissionDenied) {
    Files f;
    f.host.writeFile("HELD", "held\r\n");
    // Being written elsewhere: not read.
    HANDLE writer = f.hold("HELD", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // If the hold itself failed, nothing would stand in the way of the open below, and its result
    // would say nothing about sharing.
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The writer's handle does share reading, so the refusal comes from the host's side: it does
    // not read a file that another handle may still be changing.
    EXPECT_EQ(f.openFails("HELD", OpenMode::read), permissionDenied);
    CloseHandle(writer);
    // Read elsewhere with others kept from writing: not replaced.
    HANDLE reader = f.hold("HELD", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(f.openFails("HELD", OpenMode::write), permissionDenied);
    CloseHandle(reader);
    EXPECT_EQ(f.read("HELD"), "held\r\n");
    // A refused open for writing must not leave its temporary file in the directory.
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

TEST(WindowsFiles, AFileHeldOpenIsNotReplacedWhateverItShares) {
    // From a holder that shares nothing to one that shares even deletion: the host's answer must
    // be the same for each.
    const DWORD shares[] = {0, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    for (DWORD share : shares) {
        Files f;
        f.host.writeFile("HELD", "held\r\n");
        HANDLE reader = f.hold("HELD", GENERIC_READ, share);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        // Refused at the open, not at the close.
        EXPECT_EQ(f.openFails("HELD", OpenMode::write), permissionDenied) << "share " << share;
        // The caller gets only the failure number; the account kept under the file's name still
        // has the system's own reason for the last refusal.
        EXPECT_EQ(f.files.accountOf("HELD").refusal, windowsErrorText(ERROR_SHARING_VIOLATION));
        // Held from after the open to the close: the close says so too.
        CloseHandle(reader);
        int handle = -1;
        ASSERT_EQ(f.open("HELD", OpenMode::write, handle), 0);
        ASSERT_EQ(f.files.writeFile(handle, "new\r\n", 5), 0);
        // With share 0 this succeeds only if no other handle is open on HELD. The pending write
        // therefore must not keep the target itself open between openFile and closeFile.
        reader = f.hold("HELD", GENERIC_READ, share);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        // The check at the open cannot cover a holder that comes later, so closeFile can fail too.
        // The new bytes are then dropped: the old contents stay and the temporary file goes.
        EXPECT_EQ(f.files.closeFile(handle), permissionDenied) << "share " << share;
        CloseHandle(reader);
        EXPECT_EQ(f.read("HELD"), "held\r\n");
        EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
    }
}

TEST(WindowsFiles, AWrittenFileAppearsOnlyWhenComplete) {
    // Runs once with no file of that name and once with an earlier one, as putting the finished
    // file in place differs between creating and replacing.
    for (bool earlier : {false, true}) {
        Files f;
        if (earlier) f.host.writeFile("OUT", "earlier\r\n");
        int handle = -1;
        ASSERT_EQ(f.open("OUT", OpenMode::write, handle), 0);
        ASSERT_EQ(f.files.writeFile(handle, "new\r\n", 5), 0);
        // Before the close the name exists only if it did beforehand; the bytes written so far are
        // in the one temporary file counted below.
        EXPECT_EQ(f.host.exists("OUT"), earlier);
        EXPECT_EQ(f.host.temporaryFiles().size(), 1u);
        ASSERT_EQ(f.files.closeFile(handle), 0);
        EXPECT_EQ(f.host.readFile("OUT"), "new\r\n");
        EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});

        // Dropped: what stood there stays.
        ASSERT_EQ(f.open("OUT", OpenMode::write, handle), 0);
        ASSERT_EQ(f.files.writeFile(handle, "lost\r\n", 6), 0);
        // Discarding ends the handle without putting anything in place, unlike closeFile, which
        // makes the written bytes the file.
        f.files.discardFile(handle);
        EXPECT_EQ(f.host.readFile("OUT"), "new\r\n");
        EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
    }
}

// Puts the file's last write an hour back, so that a write now gives it another time.
void writtenAnHourAgo(const std::string& path) {
    HANDLE file = CreateFileW(widened(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= 36'000'000'000ULL;
    FILETIME before{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &before));
    CloseHandle(file);
}

// A file that another program wrote at the name since this run looked at it (at a read
// of it, else at the open for writing) is never replaced, whether it came before the
// open for writing or while the file was written; an empty file, or none, is. The same
// run's read is kept for its later write of the name, by DOS name or by path.
TEST(WindowsFiles, AFileWrittenSinceThisRunLookedIsNeverReplaced) {
    enum class When { beforeTheOpen, whileWriting };
    struct Case {
        const char* label;
        const char* before;  // nullptr: absent
        bool read;           // the run reads the name before it writes it
        When when;
        std::function<void(Files&)> meanwhile;
        bool replaced;
    };
    auto written = [](const char* name, const char* bytes) {
        return [=](Files& f) { f.host.writeFile(name, bytes); };
    };
    // As an editor saves: a new file moved over the name.
    auto saved = [](Files& f) {
        f.host.writeFile("EDITED", "REFILED BY HAND\r\n");
        ASSERT_TRUE(MoveFileExW(widened(f.host.path("EDITED")).c_str(),
                                widened(f.host.path("&KE42")).c_str(), MOVEFILE_REPLACE_EXISTING));
    };
    auto removed = [](Files& f) { DeleteFileW(widened(f.host.path("&KE42")).c_str()); };
    auto nothing = [](Files&) {};
    const When before = When::beforeTheOpen, whileWriting = When::whileWriting;
    const Case cases[] = {
        {"absent, written before the open", nullptr, true, before,
         written("&KE42", "OTHER PROGRAM\r\n"), false},
        {"absent, written meanwhile", nullptr, true, whileWriting,
         written("&KE42", "OTHER PROGRAM\r\n"), false},
        {"absent, written meanwhile in another case", nullptr, true, whileWriting,
         written("&ke42", "OTHER PROGRAM\r\n"), false},
        {"empty, written meanwhile", "", true, whileWriting,
         written("&KE42", "OTHER PROGRAM\r\n"), false},
        {"read, saved by an editor before the open", "*** \r\nDE X\r\n", true, before, saved,
         false},
        {"read, saved by an editor meanwhile", "*** \r\nDE X\r\n", true, whileWriting, saved,
         false},
        {"read, rewritten in place with as many bytes", "*** \r\nDE X\r\n", true, whileWriting,
         written("&KE42", "DE X\r\nNNNN\r\n"), false},
        {"not read, absent, written meanwhile", nullptr, false, whileWriting,
         written("&KE42", "OTHER PROGRAM\r\n"), false},
        {"not read, saved by an editor meanwhile", "OLD\r\n", false, whileWriting, saved, false},
        {"absent, an empty file meanwhile", nullptr, true, whileWriting, written("&KE42", ""),
         true},
        {"read, removed meanwhile", "OLD\r\n", true, whileWriting, removed, true},
        {"read, as it was", "OLD\r\n", true, whileWriting, nothing, true},
        {"absent, still absent", nullptr, true, whileWriting, nothing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Files f;
        if (c.before) {
            f.host.writeFile("&KE42", c.before);
            writtenAnHourAgo(f.host.path("&KE42"));
        }
        int handle = -1;
        if (c.read) {
            int looked = f.open("&KE42", OpenMode::read, handle);
            EXPECT_EQ(looked, c.before ? 0 : fileNotFound);
            if (looked == 0) f.files.closeFile(handle);
        }
        if (c.when == before) c.meanwhile(f);
        std::string there = f.host.exists("&KE42") ? f.host.readFile("&KE42") : "(none)";
        int failure = f.files.openPath(f.host.path("&KE42"), OpenMode::write, handle);
        if (!failure) {
            ASSERT_EQ(f.files.writeFile(handle, "MOVED\r\n", 7), 0);
            if (c.when == whileWriting) {
                c.meanwhile(f);
                there = f.host.exists("&KE42") ? f.host.readFile("&KE42") : "(none)";
            }
            failure = f.files.closeFile(handle);
        }
        EXPECT_EQ(failure, c.replaced ? 0 : permissionDenied) << f.files.lastRefusal().text();
        if (!c.replaced) {
            EXPECT_EQ(f.files.lastRefusal().text(),
                      "will not replace " + f.host.path("&KE42") + ": written since this run " +
                          (c.read ? "read it" : "opened it"));
        }
        EXPECT_EQ(f.host.readFile("&KE42"), c.replaced ? "MOVED\r\n" : there);
        EXPECT_EQ(f.host.listing().size(), 1u) << "one file of the name, no temporary file";
    }
}

TEST(WindowsFiles, OneWriterOfAFileAtATime) {
    Files f;
    // Shares the directory with f.files but is a separate object, so the refusal below has to come
    // from what the first writer left in the file system.
    HostFiles other{f.host.dir(), f.host.dir()};  // a second run
    int first = -1;
    int second = -1;
    ASSERT_EQ(f.open("OUT", OpenMode::write, first), 0);
    ASSERT_EQ(f.files.writeFile(first, "first\r\n", 7), 0);
    EXPECT_EQ(other.openFile("OUT", OpenMode::write, second), permissionDenied);
    ASSERT_EQ(f.files.closeFile(first), 0);
    EXPECT_EQ(f.host.readFile("OUT"), "first\r\n");
    // Closing the first writer frees the name for the next. Discarding this second one leaves the
    // first one's contents in place.
    ASSERT_EQ(other.openFile("OUT", OpenMode::write, second), 0);
    other.discardFile(second);
    EXPECT_EQ(f.host.readFile("OUT"), "first\r\n");
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

void readOnly(const std::string& path, bool on) {
    ASSERT_TRUE(SetFileAttributesW(widened(path).c_str(),
                                   on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
}

TEST(WindowsFiles, TheTemporaryFileOfADeadRunGoes) {
    Files f;
    // The temporary name for OUT is already taken here, but no handle is open on it. Unlike the
    // live writer in the test above, such a leftover must not block the open.
    f.host.writeFile(".OUT.$$$", "left by a run that died");
    int handle = -1;
    ASSERT_EQ(f.open("OUT", OpenMode::write, handle), 0);
    ASSERT_EQ(f.files.writeFile(handle, "new\r\n", 5), 0);
    ASSERT_EQ(f.files.closeFile(handle), 0);
    EXPECT_EQ(f.host.readFile("OUT"), "new\r\n");
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

// A dead run's temporary file that this run may not remove (another user's, in a folder
// where only a file's owner may remove it; here read-only, which the system refuses to
// remove as well) is left in place, and the file is written under the next temporary
// name; one that this run may remove goes, wherever it stands in the series. Only when
// every name is taken so is the run refused.
TEST(WindowsFiles, ALeftoverThatCannotBeRemovedBlocksNoOne) {
    struct Leftover {
        const char* name;
        bool removable;
    };
    struct Case {
        const char* label;
        std::vector<Leftover> leftovers;
        int failure;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"one that may be removed", {{".OUT.$$$", true}}, 0, {}},
        {"one that may not be removed", {{".OUT.$$$", false}}, 0, {".OUT.$$$"}},
        {"one that may be removed behind one that may not",
         {{".OUT.$$$", false}, {".OUT.$$1", true}},
         0,
         {".OUT.$$$"}},
        {"one that may be removed further on", {{".OUT.$$2", true}}, 0, {}},
        {"every name taken",
         {{".OUT.$$$", false}, {".OUT.$$1", false}, {".OUT.$$2", false}, {".OUT.$$3", false}},
         permissionDenied,
         {".OUT.$$$", ".OUT.$$1", ".OUT.$$2", ".OUT.$$3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Files f;
        f.host.writeFile("OUT", "old\r\n");
        for (const Leftover& leftover : c.leftovers) {
            f.host.writeFile(leftover.name, "left by a run that died");
            if (!leftover.removable) readOnly(f.host.path(leftover.name), true);
        }
        int handle = -1;
        int failure = f.open("OUT", OpenMode::write, handle);
        if (!failure) {
            ASSERT_EQ(f.files.writeFile(handle, "new\r\n", 5), 0);
            failure = f.files.closeFile(handle);
        }
        EXPECT_EQ(failure, c.failure) << f.files.lastRefusal().text();
        EXPECT_EQ(f.host.readFile("OUT"), c.failure ? "old\r\n" : "new\r\n");
        EXPECT_EQ(f.host.temporaryFiles(), c.left);
        for (const std::string& name : f.host.temporaryFiles())
            readOnly(f.host.path(name), false);
    }
}

// Past a leftover that it may not remove, a run's claim still keeps every other writer
// of the file out at once: a second run, and the leftover's owner too, who removes it
// and would write under its name.
TEST(WindowsFiles, ALivingRunBehindALeftoverStillKeepsOthersOut) {
    Files f;
    f.host.writeFile(".OUT.$$$", "left by another user's run that died");
    readOnly(f.host.path(".OUT.$$$"), true);
    int first = -1;
    ASSERT_EQ(f.open("OUT", OpenMode::write, first), 0) << f.files.lastRefusal().text();
    ASSERT_EQ(f.files.writeFile(first, "first\r\n", 7), 0);
    HostFiles other{f.host.dir(), f.host.dir()};
    int second = -1;
    EXPECT_EQ(other.openFile("OUT", OpenMode::write, second), permissionDenied);
    EXPECT_EQ(other.lastRefusal().what, windowsErrorText(ERROR_SHARING_VIOLATION));
    readOnly(f.host.path(".OUT.$$$"), false);  // as its owner may
    EXPECT_EQ(other.openFile("OUT", OpenMode::write, second), permissionDenied);
    EXPECT_EQ(other.lastRefusal().what, windowsErrorText(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{".OUT.$$1"});
    ASSERT_EQ(f.files.closeFile(first), 0);
    EXPECT_EQ(f.host.readFile("OUT"), "first\r\n");
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

TEST(WindowsFiles, WholeFilesForTheStandIns) {
    Files f;
    std::string file = f.host.path("OUT");
    FileRefusal refusal;
    ASSERT_TRUE(writeWholeFile(file, "first\r\n", {}, refusal)) << refusal.text();
    // Default options replace an existing file, so the second write succeeds and its bytes are the
    // ones read back.
    ASSERT_TRUE(writeWholeFile(file, "second\r\n", {}, refusal)) << refusal.text();
    std::string bytes;
    ASSERT_TRUE(readWholeFile(file, bytes, refusal)) << refusal.text();
    EXPECT_EQ(bytes, "second\r\n");
    // Without replace, a file of that name stays as it is.
    EXPECT_FALSE(writeWholeFile(file, "third\r\n", {std::nullopt, false}, refusal));
    // The refusal carries an errno value here, not a Windows error code, while its text uses the
    // system's words.
    EXPECT_EQ(refusal.error, EEXIST);
    EXPECT_EQ(f.host.readFile("OUT"), "second\r\n");
    // A refusal names the file and gives the system's words.
    EXPECT_FALSE(readWholeFile(f.host.path("MISSING"), bytes, refusal));
    EXPECT_EQ(refusal.text(), "cannot read " + f.host.path("MISSING") + ": " +
                                  windowsErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(moveWithoutReplacing(file, f.host.path("MOVED"), refusal));
    // The first move took OUT away. It is made again so that the second move has a source and can
    // fail only because MOVED exists.
    f.host.writeFile("OUT", "again\r\n");
    EXPECT_FALSE(moveWithoutReplacing(file, f.host.path("MOVED"), refusal));
    EXPECT_EQ(refusal.error, EEXIST);
    EXPECT_EQ(f.host.readFile("MOVED"), "second\r\n");
    EXPECT_EQ(f.host.temporaryFiles(), std::vector<std::string>{});
}

TEST(WindowsFiles, PathsLongerThanMaxPath) {
    Files f;
    // 200 + 1 + 100 characters make 301 below the scratch directory, beyond MAX_PATH (260), while
    // each single name stays under the usual limit of 255.
    std::string directory(200, 'D');
    std::string name(100, 'N');
    f.host.makeDirectory(directory);
    int handle = -1;
    ASSERT_EQ(f.open(directory + "\\" + name, OpenMode::write, handle), 0);
    ASSERT_EQ(f.files.writeFile(handle, "long\r\n", 6), 0);
    ASSERT_EQ(f.files.closeFile(handle), 0);
    EXPECT_EQ(f.read(directory + "\\" + name), "long\r\n");
}

TEST(WindowsFiles, ARefusalIsNamedInTheSystemsOwnWords) {
    struct Case {
        const char* name;
        OpenMode mode;
        DWORD error;
    };
    const Case cases[] = {
        {"MISSING", OpenMode::read, ERROR_FILE_NOT_FOUND},
        {"NODIR\\X", OpenMode::read, ERROR_PATH_NOT_FOUND},
        {"NODIR\\X", OpenMode::write, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        Files f;
        // The failed open has to come first: it is what fills in the account read next.
        EXPECT_NE(f.openFails(c.name, c.mode), 0) << c.name;
        FileAccount account = f.files.accountOf(c.name);
        EXPECT_EQ(account.name, c.name);
        EXPECT_EQ(account.hostPath, f.host.dir() + "\\" + c.name);
        EXPECT_EQ(account.refusal, windowsErrorText(c.error)) << c.name;
    }
    // Words without Windows' line end, and a number for an error that has none.
    for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED}) {
        std::string text = windowsErrorText(error);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ');
    }
    // 0x2000FFFF is 536936447 in decimal. Bit 29 marks codes left to applications, so the system
    // has no message for it and the number is given instead.
    EXPECT_EQ(windowsErrorText(0x2000FFFF), "error 536936447");
}

TEST(WindowsFiles, SystemErrorsOntoFailureNumbers) {
    struct Case {
        DWORD error;
        FileStep step;
        int failure;
    };
    // The step matters as well as the error: an invalid name is fileNotFound when opened for
    // reading but tooManyFiles when created, and the two disk-full errors differ at write and
    // create.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, FileStep::openRead, fileNotFound},
        {ERROR_PATH_NOT_FOUND, FileStep::openRead, pathNotFound},
        {ERROR_PATH_NOT_FOUND, FileStep::create, pathNotFound},
        {ERROR_ACCESS_DENIED, FileStep::openWrite, pathFileAccessError},
        {ERROR_SHARING_VIOLATION, FileStep::openRead, permissionDenied},
        {ERROR_LOCK_VIOLATION, FileStep::read, permissionDenied},
        {ERROR_WRITE_PROTECT, FileStep::create, permissionDenied},
        {ERROR_TOO_MANY_OPEN_FILES, FileStep::openRead, tooManyFiles},
        {ERROR_DISK_FULL, FileStep::write, diskFull},
        {ERROR_HANDLE_DISK_FULL, FileStep::create, tooManyFiles},
        {ERROR_NOT_READY, FileStep::openRead, diskNotReady},
        {ERROR_CRC, FileStep::read, diskMediaError},
        {ERROR_GEN_FAILURE, FileStep::write, deviceIoError},
        {ERROR_INVALID_NAME, FileStep::openRead, fileNotFound},
        {ERROR_INVALID_NAME, FileStep::create, tooManyFiles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsFailure(c.error, c.step), c.failure)
            << c.error << " at step " << int(c.step);
}

}  // namespace
}  // namespace kel
