// What writing a file takes where other users, other runs and other workstations write
// too: which links are followed, which permission bits a replaced file passes on, which
// entries of a directory a name maps to, how a file is told to be the one this run
// wrote, and the claim on a name, which tells a living writer's from a dead one's of
// this system and passes over another workstation's. The directories are open descriptors,
// so that a directory renamed away meanwhile is still the one written in.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace kel {

// The kernel's rule for links in shared directories: a link is followed only when it
// belongs to the runner, or to the owner of the directory that holds it, or that
// directory is not both sticky and world-writable.
bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner);

// The permission bits of a file written over replaced (nullptr: over nothing): those of
// the replaced file when it belongs to the runner and has no other link, else those of
// an ordinary new file; never setuid, setgid or sticky.
mode_t replacementMode(const struct stat* replaced, uid_t runner, mode_t newFileMode);

// Whether an existing file is read-only: no write bit for anyone, the host's form of
// the read-only attribute.
bool isReadOnly(const struct stat& file);

// Whether two names are the same without regard to ASCII case.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);
// A name's letters in one case: the key of what names of either case reach.
std::string folded(std::string name);
// The entries of the directory open on directoryFd that are name without regard to ASCII
// case, in byte order; none when the directory may not be read.
std::vector<std::string> namesLike(int directoryFd, const std::string& name);

// A file as this run wrote it, to be told again under another name or after a rename:
// its size and what it holds (a hash of its bytes), and where the file system keeps
// them, its device, inode and modification time too.
struct WrittenFile {
    bool byInode = true;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::uint64_t hash = 0;  // of the bytes, where not byInode
};
// The hash that WrittenFile keeps, continued over more bytes (start from hashStart).
constexpr std::uint64_t hashStart = 14695981039346656037ull;
std::uint64_t hashOn(std::uint64_t hash, const char* bytes, std::size_t count);
// Whether the entry name of the directory open on directoryFd is that file (the entry
// itself, not a link's target). By content, it is read for that.
bool isWrittenFile(int directoryFd, const std::string& name, const WrittenFile& file);
// The same by a whole path.
bool isWrittenFileAt(const std::string& path, const WrittenFile& file);
// The same for a status at hand, as far as it tells (by inode: all of it).
bool statusIsWrittenFile(const struct stat& status, const WrittenFile& file);

// Whether the entry name of the directory open on directoryFd stands for the file open on
// fd (the entry itself, not a link's target), by device and inode.
bool nameIsFile(int directoryFd, const std::string& name, int fd);

// The names that a run writing a file of the given name uses until it is published, in
// the slot of its claim (0 unless a dead run's leftovers that cannot be removed stand
// in the lower ones): its claim, and its temporary file that holds the data. Dot-files
// that no party picks up, never ending in .R, the same for every run and for every
// case of the name's letters, and within the host's limit on names whenever the name
// itself is (a long name is shortened and a hash of it put in).
std::string temporaryName(const std::string& name, int slot = 0);
std::string claimName(const std::string& name, int slot = 0);
// The name that a run whose file replaces another links its file under just before the
// rename, in its slot.
std::string stagingName(const std::string& name, int slot = 0);
// The name that a run takes the file it replaces out of its name under, in its slot,
// where another workstation may publish too.
std::string takenName(const std::string& name, int slot = 0);
// Whether a name is one that temporaryName (or stagingName, takenName) or claimName gives.
bool isTemporaryName(const std::string& name);
bool isClaimName(const std::string& name);
// The temporary name that goes with a claim's name.
std::string temporaryNameOfClaim(const std::string& claim);

// The slots that the claims on one name may take.
constexpr int claimSlots = 8;

// Who holds a claim: the workstation, its boot, its space of process ids, the process
// and when it started. A claim of the running system (the same boot, the same space of
// pids, whatever host name its run goes by) is judged by its process; one of this host
// of an earlier boot is dead; one of another workstation is never judged: no run can
// ask that machine, so it neither stops a run nor is removed by one.
struct ClaimOwner {
    std::string host;
    std::string boot;
    std::string processes;
    long pid = 0;
    unsigned long long started = 0;
};
ClaimOwner thisRun();
std::string ownerRecord(const ClaimOwner& owner);
// The owner that this run's claims record, and that other claims are judged against:
// thisRun(), or another that a test sets (nullptr: thisRun() again).
void claimAs(const ClaimOwner* owner);

// A record is written right after its claim is made; one still missing after this long
// is a dead run's.
constexpr std::time_t claimRecordWait = 60;
enum class ClaimJudgement {
    alive,
    dead,
    // Another workstation's, or one whose record is being written (whose, nobody can
    // tell yet): passed over, and its name then published only where nothing is
    // replaced unseen.
    foreign,
};
// How the run here, at now, judges the claim with this record, made at made.
ClaimJudgement judgeClaim(const std::string& record, std::time_t made, const ClaimOwner& here,
                          std::time_t now);

// A claim on a name that this run holds: its claim file open, in its slot, with the
// record it was made with.
struct Claim {
    int fd = -1;
    int slot = -1;
    // Why there is none: EWOULDBLOCK when a living run holds the name; EEXIST when
    // something else than a claim stands in the way; else why it cannot be made.
    int error = 0;
    std::string record;
    // Whether another workstation's claim on the name was passed over or seen.
    bool foreignSeen = false;
    // Whether a file that a dead run took out of the name went back under it.
    bool restored = false;
};

// Claims name in the directory open on directoryFd: its claim file is made by an
// exclusive create, in the first slot that is free or whose dead run's claim is
// removed; a dead run's claim that cannot be removed (another user's, under the sticky
// bit) and another workstation's claim are passed over. A living run's claim of this
// system in any slot leaves the name to it.
Claim takeClaim(int directoryFd, const std::string& name);
// Whether the claim that this run made is still the one at its name.
bool stillClaimed(int directoryFd, const std::string& name, const Claim& claim);
// Whether a claim of another workstation on name stands in another slot than mine.
bool foreignClaimBeside(int directoryFd, const std::string& name, int mine);
// Notes in the claim, before the file at taken's name is taken out of its name, which
// name that is, so that the file goes back there should the run die before it
// publishes its own. 0 or why not.
int noteTaken(const Claim& claim, const std::string& taken);
// Removes the claim, if it is still this run's, and closes it.
void dropClaim(int directoryFd, const std::string& name, Claim& claim);

// Puts the entry from of the directory open on directoryFd under the name to there,
// never over a file: a rename that will not replace, else a second link and the first
// dropped, else (SMB through FUSE, which has neither) an exclusive create of an empty
// file that the rename then replaces, and only that. 0, or why not (EEXIST: a file
// stands at to). letGo, when given, closes the file from, which a share may not
// rename or remove while it is open (EBUSY).
int renameWithoutReplacing(int directoryFd, const std::string& from, const std::string& to,
                           const std::function<void()>& letGo = {});
// A file taken out of its name: back under name while no file of that name (in any
// case of its letters) is there, else removed, for the file there has replaced it.
// 0 or why not; a file that cannot be put back stays where it is.
// wentBack tells which.
int restoreTaken(int directoryFd, const std::string& taken, const std::string& name,
                 bool* wentBack = nullptr);

// Removes the claims in the directory open on directoryFd whose runs are dead, with their
// temporary files, except the claim named keep; a file that such a run took out of its
// name goes back there (restoreTaken). Nothing of a living run or of another
// workstation is touched; what cannot be removed stays. The names that files went back
// under.
std::vector<std::string> removeDeadClaims(int directoryFd, const std::string& keep);

}  // namespace kel
