// The rules of writing where others write: the links written through, the permission
// bits passed on, the temporary file's name and the claim on a name.
#include "host/posix/shared_directory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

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
            for (int slot : {0, claimSlots - 1}) {
                const std::string claim = claimName(name, slot);
                EXPECT_LE(claim.size(), std::size_t{NAME_MAX}) << length;
                EXPECT_TRUE(isClaimName(claim)) << claim;
                EXPECT_FALSE(isTemporaryName(claim)) << claim;
                EXPECT_EQ(temporaryNameOfClaim(claim), temporaryName(name, slot));
                const std::string staging = stagingName(name, slot);
                EXPECT_LE(staging.size(), std::size_t{NAME_MAX}) << length;
                EXPECT_TRUE(isTemporaryName(staging)) << staging;
                EXPECT_NE(staging, temporaryName(name, slot));
                const std::string taken = takenName(name, slot);
                EXPECT_LE(taken.size(), std::size_t{NAME_MAX}) << length;
                EXPECT_TRUE(isTemporaryName(taken)) << taken;
                EXPECT_NE(taken, staging);
                EXPECT_NE(taken, temporaryName(name, slot));
            }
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

// A process that has ended: its pid, reaped.
long deadPid() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A claim as another run left it: its record, renewed at the given age.
void plantClaim(const std::string& path, const ClaimOwner& owner, std::time_t age = 0) {
    writeBytes(path, ownerRecord(owner));
    const timespec times[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(SharedDirectory, AClaimIsJudgedByItsProcessHereAndNeverElsewhere) {
    const ClaimOwner here = thisRun();
    ASSERT_FALSE(here.host.empty());
    ASSERT_FALSE(here.boot.empty());
    ClaimOwner dead = here, earlierBoot = here, elsewhere = here, reused = here, renamed = here,
               container = here;
    dead.pid = deadPid();
    earlierBoot.boot = "00000000-0000-0000-0000-000000000000";
    elsewhere.host = "another-workstation";
    elsewhere.boot = "11111111-1111-1111-1111-111111111111";
    renamed.host = "kel-ws2";  // the same system under another host name
    renamed.pid = dead.pid;
    container.processes = "pid:[1]";  // another space of pids on the same system
    container.pid = dead.pid;
    reused.started = here.started + 1;  // the pid of a process that ended, taken again
    const std::time_t now = std::time(nullptr);
    constexpr ClaimJudgement alive = ClaimJudgement::alive, gone = ClaimJudgement::dead,
                             foreign = ClaimJudgement::foreign;
    struct Case {
        const char* what;
        std::string record;
        std::time_t age;
        ClaimJudgement judged;
    };
    const Case cases[] = {
        {"this run", ownerRecord(here), 1000, alive},
        {"this run, with the name it took out", ownerRecord(here) + "taken &KE42\n", 0, alive},
        {"a process that ended", ownerRecord(dead), 0, gone},
        {"its pid taken by another process", ownerRecord(reused), 0, gone},
        {"an earlier boot of this workstation", ownerRecord(earlierBoot), 0, gone},
        {"this system under another host name, ended", ownerRecord(renamed), 0, gone},
        // Whatever its age: no lease, and no clock to agree on.
        {"another space of pids, lately", ownerRecord(container), 5, foreign},
        {"another space of pids, long ago", ownerRecord(container), 100000, foreign},
        {"another workstation, lately", ownerRecord(elsewhere), 5, foreign},
        {"another workstation, long ago", ownerRecord(elsewhere), 100000, foreign},
        {"another workstation, from a clock ahead", ownerRecord(elsewhere), -100000, foreign},
        {"a claim being made", "", 1, foreign},
        {"a claim made and never written", "", claimRecordWait + 5, gone},
        {"a record cut short", ownerRecord(dead).substr(0, 30), claimRecordWait + 5, gone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeClaim(c.record, now - c.age, here, now), c.judged) << c.what;
}

TEST(SharedDirectory, AClaimIsHeldByOneRunAndTakenOverOnlyFromADeadOne) {
    ScratchDir dir;
    const OpenDirectory directory(dir.path());
    const std::string claim = dir / claimName("&KE42");
    const std::string temp = dir / temporaryName("&KE42");

    Claim first = takeClaim(directory.fd, "&KE42");
    ASSERT_GE(first.fd, 0) << first.error;
    EXPECT_EQ(first.slot, 0);
    struct stat st {};
    ASSERT_EQ(stat(claim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "readable by every user that judges it";
    EXPECT_EQ(readBytes(claim), ownerRecord(thisRun()));
    EXPECT_TRUE(stillClaimed(directory.fd, "&KE42", first));

    // While it is held, a second run gets nothing, under any case of the name, and
    // leaves it as it is.
    for (const char* name : {"&KE42", "&ke42"}) {
        Claim second = takeClaim(directory.fd, name);
        EXPECT_EQ(second.fd, -1) << name;
        EXPECT_EQ(second.error, EWOULDBLOCK) << name;
    }
    EXPECT_EQ(readBytes(claim), ownerRecord(thisRun()));
    dropClaim(directory.fd, "&KE42", first);
    EXPECT_FALSE(exists(claim));

    // A dead run's claim is taken over, and its temporary file goes with it; another
    // workstation's, living or dead (none can tell), is passed over and left as it is.
    ClaimOwner dead = thisRun(), elsewhere = thisRun();
    dead.pid = deadPid();
    elsewhere.host = "another-workstation";
    elsewhere.boot = "11111111-1111-1111-1111-111111111111";
    for (bool foreign : {false, true}) {
        plantClaim(claim, foreign ? elsewhere : dead, foreign ? 100000 : 0);
        writeBytes(temp, "partial");
        Claim taken = takeClaim(directory.fd, "&KE42");
        ASSERT_GE(taken.fd, 0) << taken.error;
        EXPECT_EQ(taken.foreignSeen, foreign);
        if (!foreign) {
            EXPECT_EQ(taken.slot, 0);
            EXPECT_FALSE(exists(temp));
            EXPECT_EQ(readBytes(claim), ownerRecord(thisRun()));
        } else {
            EXPECT_EQ(taken.slot, 1);
            EXPECT_EQ(readBytes(claim), ownerRecord(elsewhere));
            EXPECT_EQ(readBytes(temp), "partial");
            EXPECT_EQ(readBytes(dir / claimName("&KE42", 1)), ownerRecord(thisRun()));
            EXPECT_TRUE(foreignClaimBeside(directory.fd, "&KE42", 1));
        }
        dropClaim(directory.fd, "&KE42", taken);
    }
    unlink(claim.c_str());
    unlink(temp.c_str());

    // What is not a claim is never taken for one.
    ASSERT_EQ(symlink("elsewhere", claim.c_str()), 0);
    EXPECT_EQ(takeClaim(directory.fd, "&KE42").error, EEXIST);
    EXPECT_FALSE(exists(dir / "elsewhere"));
    unlink(claim.c_str());
    writeBytes(claim, "another program's file\n");
    EXPECT_EQ(takeClaim(directory.fd, "&KE42").error, EEXIST);
    EXPECT_EQ(readBytes(claim), "another program's file\n");
}

// A living claim of this system in a higher slot, above one of another workstation's,
// keeps the name as the first slot would: a run that comes later, in whichever slot,
// sees it.
TEST(SharedDirectory, ALivingClaimInAnySlotKeepsTheName) {
    ScratchDir dir;
    const OpenDirectory directory(dir.path());
    ClaimOwner elsewhere = thisRun();
    elsewhere.host = "another-workstation";
    elsewhere.boot = "11111111-1111-1111-1111-111111111111";
    plantClaim(dir / claimName("&KE42", 0), elsewhere);
    plantClaim(dir / claimName("&KE42", 2), thisRun());
    Claim claim = takeClaim(directory.fd, "&KE42");
    EXPECT_EQ(claim.error, EWOULDBLOCK);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{claimName("&KE42", 2), claimName("&KE42", 0)}))
        << "the run that saw it withdrew its own";
}

// A file that a dead run of this system took out of its name goes back there while the
// name is free, and goes once another file stands there; another workstation's stays.
TEST(SharedDirectory, AFileTakenOutByADeadRunGoesBackWhileItsNameIsFree) {
    ClaimOwner dead = thisRun(), elsewhere = thisRun();
    dead.pid = deadPid();
    elsewhere.host = "another-workstation";
    elsewhere.boot = "11111111-1111-1111-1111-111111111111";
    struct Case {
        const char* what;
        const ClaimOwner& owner;
        const char* note;
        const char* atTheName;  // nullptr: none
        std::vector<std::string> left;
    };
    const std::string taken = takenName("&KE42.R", 1);
    const Case cases[] = {
        {"the name free", dead, "taken &ke42.R\n", nullptr, {"&ke42.R"}},
        {"a newer file at the name", dead, "taken &ke42.R\n", "NEWER", {"&ke42.R"}},
        {"another workstation's run", elsewhere, "taken &ke42.R\n", nullptr,
         {taken, claimName("&KE42.R", 1)}},
        {"its name not noted", dead, "", nullptr, {taken, claimName("&KE42.R", 1)}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeBytes(dir / claimName("&KE42.R", 1), ownerRecord(c.owner) + c.note);
        writeBytes(dir / taken, "OLDER");
        if (c.atTheName) writeBytes(dir / "&ke42.R", c.atTheName);
        const OpenDirectory directory(dir.path());
        removeDeadClaims(directory.fd, "");
        EXPECT_EQ(dir.names(), c.left) << c.what;
        if (exists(dir / "&ke42.R")) {
            EXPECT_EQ(readBytes(dir / "&ke42.R"), c.atTheName ? c.atTheName : "OLDER") << c.what;
        }
    }
}

TEST(SharedDirectory, DeadRunsClaimsAreRemovedWithTheirTemporaryFilesAndLivingOnesKept) {
    ScratchDir dir;
    ClaimOwner dead = thisRun(), elsewhere = thisRun();
    dead.pid = deadPid();
    elsewhere.host = "another-workstation";
    elsewhere.boot = "11111111-1111-1111-1111-111111111111";
    plantClaim(dir / claimName("&KE1"), dead);
    writeBytes(dir / temporaryName("&KE1"), "partial");
    plantClaim(dir / claimName("&KE2"), elsewhere);
    writeBytes(dir / temporaryName("&KE2"), "partial");
    plantClaim(dir / claimName("&KE3"), thisRun());  // this run's own
    writeBytes(dir / ".&KE4.Xy12Ab", "another program's");
    writeBytes(dir / "&KE5", "traffic");
    ASSERT_EQ(symlink("&KE5", (dir / claimName("&KE6")).c_str()), 0);

    const OpenDirectory directory(dir.path());
    removeDeadClaims(directory.fd, claimName("&KE3"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"&KE5", temporaryName("&KE2"), claimName("&KE2"),
                                        claimName("&KE3"), ".&KE4.Xy12Ab", claimName("&KE6")}));
}

}  // namespace
}  // namespace kel
