// What writing a file takes where other users, other runs and other workstations write
// too: which links are followed, which permission bits a replaced file passes on, which
// entries of a directory a name maps to, how a file is told to be the one this run
// wrote, and the claim on a name, which tells a living writer's from a dead one's on
// every workstation that shares the directory. The directories are open descriptors,
// so that a directory renamed away meanwhile is still the one written in.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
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
// The entries of the directory open on directoryFd that are name without regard to ASCII
// case, in byte order; none when the directory may not be read.
std::vector<std::string> namesLike(int directoryFd, const std::string& name);

// Whether the directory open on directoryFd is on a network share (NFS, SMB, FUSE's
// sshfs and smbnetfs, 9P, Ceph), which other workstations may write too.
bool isNetworkShare(int directoryFd);

// Whether the file system of the directory open on directoryFd keeps a file's inode
// number across a link and a rename, as local file systems do; a network share (FUSE's
// sshfs and smbnetfs, SMB, 9P) need not.
bool keepsInodeNumbers(int directoryFd);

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
// Whether a name is one that temporaryName (or stagingName) or claimName gives.
bool isTemporaryName(const std::string& name);
bool isClaimName(const std::string& name);
// The temporary name that goes with a claim's name.
std::string temporaryNameOfClaim(const std::string& claim);

// The slots that the claims on one name may take.
constexpr int claimSlots = 8;

// Who holds a claim: the workstation, its boot, its space of process ids, the process
// and when it started. A claim of the running system (the same boot, the same space of
// pids, whatever host name its run goes by) is judged by its process; one of this host
// of an earlier boot is dead; one of another workstation is judged by its age, which
// its run renews as it writes (claimLease).
struct ClaimOwner {
    std::string host;
    std::string boot;
    std::string processes;
    long pid = 0;
    unsigned long long started = 0;
};
// A claim that another workstation has not renewed for this long is its dead run's; a
// run that writes on a share renews its claim every claimRenewal seconds.
constexpr std::time_t claimLease = 60;
constexpr std::time_t claimRenewal = 10;
ClaimOwner thisRun();
std::string ownerRecord(const ClaimOwner& owner);
// Whether the claim with this record, last renewed at renewed, is a living run's, as
// judged by the run here at now. A record that cannot be read (a claim made a moment
// ago, not yet written) is judged by its age.
bool claimIsAlive(const std::string& record, std::time_t renewed, const ClaimOwner& here,
                  std::time_t now);

// A claim on a name that this run holds: its claim file open, in its slot.
struct Claim {
    int fd = -1;
    int slot = -1;
    // Why there is none: EWOULDBLOCK when a living run holds the name; EEXIST when
    // something else than a claim stands in the way; else why it cannot be made.
    int error = 0;
};

// Claims name in the directory open on directoryFd: its claim file is made by an
// exclusive create, in the first slot that is free or whose dead run's claim is
// removed; a dead run's claim that cannot be removed (another user's, under the sticky
// bit) is passed over. A living run's claim in any slot leaves the name to it.
Claim takeClaim(int directoryFd, const std::string& name);
// Whether the claim that this run made is still the one at its name.
bool stillClaimed(int directoryFd, const std::string& name, const Claim& claim);
// Renews the claim open on claimFd every period, from a thread of its own that no
// signal reaches, until it is destroyed; so that other workstations keep it for a
// living run's, however long the run waits between writes.
class ClaimRenewer {
public:
    ClaimRenewer(int claimFd, std::chrono::milliseconds period);
    ~ClaimRenewer();
    ClaimRenewer(const ClaimRenewer&) = delete;
    ClaimRenewer& operator=(const ClaimRenewer&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
// Removes the claim, if it is still this run's, and closes it.
void dropClaim(int directoryFd, const std::string& name, Claim& claim);

// Removes the claims in the directory open on directoryFd whose runs are dead, with their
// temporary files, except the claim named keep. Nothing of a living run is touched; what
// cannot be removed stays.
void removeDeadClaims(int directoryFd, const std::string& keep);

}  // namespace kel
