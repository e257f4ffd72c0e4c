// Publishing a file written under a temporary name, in its steps: claim the name, write,
// sync, check, publish, sync the directory, check again. Each step that refuses names
// what it refused; the claim, the checks and the publish rest only on what a network
// share keeps too (an exclusive create, a link or a rename that will not replace, a
// file's size and bytes), and on inode numbers and locks only where the file system
// keeps them. The directories are held open from the first look to the publish.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/file_failures.h"
#include "host/files.h"
#include "host/posix/shared_directory.h"

namespace kel {

// What a read open found under a name: a file (which one, how big, when written or
// changed) or none.
struct Look {
    bool existed = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Look& other) const;
};
Look lookOf(const struct stat& st);

// A directory that a run reaches files in, opened once and held to the end of the run,
// with what each read open found there.
struct HeldDirectory {
    int fd = -1;
    bool readable = false;  // its entries may be listed, and it can be synced
    std::string path;
    struct stat identity {};
    std::map<std::string, Look> looks;  // by the name looked at, letters folded
    HeldDirectory() = default;
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    ~HeldDirectory();
    // Whether the path still names this directory.
    bool stillAtItsPath() const;
    // Whether a file has been written under a name that maps to name since this run
    // looked at it there (and found it absent or as it was).
    bool writtenSinceLooked(const std::string& name) const;
    // The entry that name maps to now: itself where it is there, else the first name
    // like it.
    std::string entryFor(const std::string& name) const;
};

// One file being published.
class Publication {
public:
    struct Target {
        std::shared_ptr<HeldDirectory> directory;  // where the file is published
        std::string name;                          // its entry there
        std::string path;                          // for the refusals
        mode_t mode = 0644;
        bool replace = true;
        // Where the run looked for the file, by the name it was opened under (a link's
        // own, when the name is a link's target), whose look the publish keeps to.
        std::shared_ptr<HeldDirectory> lookedIn;
        std::string lookedName;
        // What stood at the name when the file was opened: the only file that may be
        // taken out of the name to be replaced where another workstation writes too.
        Look found;
    };
    using Hook = std::function<int(FileStep step, const std::string& path)>;

    // hook: the fault hook of the files, called before each step.
    Publication(Target target, const Hook* hook);
    ~Publication();
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    // The steps, in their order; each gives 0 or the failure number, with the refusal.
    // Claim the name: the claim, then the temporary file, over nothing written since
    // the look.
    int claim(FileRefusal& refusal);
    int write(const char* bytes, std::size_t count, FileRefusal& refusal);
    // The data on the disk, and the file closed as far as the file system reports a
    // write's failure at the close.
    int sync(FileRefusal& refusal);
    // Nothing written since the look, the claim and the temporary file still this
    // run's, and last, next to the publish, the directories still at their paths.
    int check(FileRefusal& refusal);
    // The temporary file under its name, never over a file where none may be replaced.
    // Where another workstation's claim on the name is or was seen, the file found at
    // the open is first taken out of the name (a rename that one run alone can make),
    // and the file published then only where none is.
    int publish(FileRefusal& refusal);
    int syncDirectory(FileRefusal& refusal);
    // The file this run wrote under its name, through the held directory and by path,
    // with no file of another case of the name beside it; the claim then ends.
    int checkAgain(FileRefusal& refusal);
    // Every step from sync on, as a close runs them; abandons the file at a refusal.
    int finish(FileRefusal& refusal);
    // The temporary file removed, if it is still this run's, and the claim given up.
    void abandon();

    int fd() const { return fd_; }
    const std::string& tempPath() const { return tempPath_; }

private:
    int injected(FileStep step, const std::string& path) const;
    int linkOwnFile(const std::string& as);
    int publishOwnFile();
    int publishWithoutReplacing(const std::string& as);
    int takeOut(FileRefusal& refusal);
    void closeData();
    bool tempIsMine() const;
    void forgetCleanup();

    Target target_;
    const Hook* hook_;
    Claim claim_;
    int fd_ = -1;
    std::string tempName_;
    std::string tempPath_;
    int tempSlot_ = -1;   // the clean-up's, for the temporary file
    int claimSlot_ = -1;  // and for the claim
    WrittenFile written_;
    std::string publishAs_;
    bool mustBeNew_ = false;
    bool lookedAt_ = false;  // the name was looked at in the directory published in
    bool published_ = false;
    bool foreign_ = false;  // another workstation's claim on the name seen
    std::string taken_;     // the replaced file, while it is out of its name
    // A replaced file that could not go back: the claim stays with it, for the next
    // run of this system to put it back once this one has ended.
    bool keepClaim_ = false;
    void putBack();
};

}  // namespace kel
