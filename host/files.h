// The file system as the programs reach it: DOS names mapped onto host paths, reading,
// and writing under a temporary name that is published by a rename at the close. The
// stand-ins read, write and move their files by host path through the same code.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host.h"
#include "host/dos_names.h"

namespace kel {

// What the host refused, in its own words: the error (an errno value, or 0 when what
// says it all) and what was refused, such as "cannot create a file in DIR".
struct FileRefusal {
    int error = 0;
    std::string what;
    // what, then ": " and the error's text.
    std::string text() const;
};

// How a file opened by host path for writing is written.
struct WriteChoices {
    // Its permission bits; without them, those of the file it replaces when that file is
    // the runner's and has one link, else those of an ordinary new file (0666 less the
    // umask). Never setuid, setgid or sticky.
    std::optional<unsigned> mode;
    // Without replace, a name that exists (a link included) is refused and left as it
    // is, and a file that takes the name before the close is not replaced either.
    bool replace = true;
};

class HostFiles {
public:
    // Absolute DOS names start at root, relative ones at base.
    explicit HostFiles(std::string root = "/", std::string base = ".");
    ~HostFiles();

    // A file opened for writing is written under a temporary name in its directory, on a
    // claim on its name that tells a living writer from a dead one, and published at the
    // close, never over a file that another workstation published meanwhile; a second
    // run that would write it meanwhile is refused (failure 70), at once on the same
    // workstation and at the publish on another, and so is a write over a file that has
    // been written since this run opened it for reading and found it absent or
    // otherwise, under any name that maps to the same name without regard to case. A
    // directory is held from the first open of a file in it to the end of the run: a
    // write into one that another directory has taken the place of meanwhile is
    // refused, and so is the publish of a temporary file that is no longer this run's
    // (failure 75). A link is read or written through only where the kernel would
    // follow it in a shared directory (else failure 75). A file that nobody may write
    // is not replaced (failure 75). Only regular files are opened, and an open never
    // waits.
    int openFile(const std::string& dosName, OpenMode mode, int& handle);
    // The same for a host path, as the stand-ins name their files.
    int openPath(const std::string& path, OpenMode mode, int& handle,
                 const WriteChoices& choices = {});
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got);
    int writeFile(int handle, const char* bytes, std::size_t count);
    int fileSize(int handle, std::int64_t& size);
    int fileIdentity(int handle, FileIdentity& identity);
    int closeFile(int handle);
    void discardFile(int handle);
    // Drops every open file without publishing anything.
    void discardAll();
    // Whether publishing a file syncs its directory as a step of its own (on Windows the
    // move's write-through stands in for it).
    static bool syncsDirectories();
    // The last refusal behind a failure number that an operation returned.
    const FileRefusal& lastRefusal() const { return refusal_; }
    // For a diagnostic line: a DOS name as it was built (its bytes as code page 437
    // characters), the host path that it maps to, and the last refusal's error text.
    FileAccount accountOf(const std::string& dosName) const;

    // Fault injection for the tests: called before each step; a nonzero errno makes the
    // step fail with it instead of being done. A test may also make its move there (put
    // another directory in the place of the one written in, say) and return 0.
    std::function<int(FileStep step, const std::string& path)> fault;

    // What a host keeps of an open file beyond the table's entry (on POSIX the look of a
    // file read, the publication of a file written), and of the run (on POSIX the
    // directories it holds). Each host defines its own, or none.
    struct OpenState;
    struct Held;

private:
    // The whole-file helpers below read the status of the file that they read.
    friend bool readWholeFile(HostFiles& files, const std::string& path, std::string& bytes,
                              FileRefusal& refusal, struct stat* info);

    struct Open {
        bool used = false;
        OpenMode mode = OpenMode::read;
        int fd = -1;
        std::string path;      // the file's own path (the link's target for a link)
        std::string tempPath;  // write mode: where the data goes until the close
        bool replace = true;
        std::shared_ptr<OpenState> state;
    };

    int injected(FileStep step, const std::string& path);
    // Notes the refusal and gives its failure number.
    int refuse(int error, FileStep step, std::string what);
    Open* find(int handle);
    int openForReading(const std::string& path, Open& open);
    int openForWriting(const std::string& path, const WriteChoices& choices, Open& open);
    void release(Open& open, bool removeTemp);

    std::string root_;
    std::string base_;
    std::vector<Open> open_;
    std::shared_ptr<Held> held_;
    FileRefusal refusal_;
};

// Whole files by host path, for the stand-ins: opened, read and written as the programs'
// files are. Each gives false, with the refusal, when the host refuses. A stand-in that
// reads a file and then writes it reaches both through one HostFiles, so that a file
// written by another party since the read is not replaced (failure 70's refusal); the
// forms without one use one of their own.

// Only a regular file is read. info, when given, gets the status of the file that was
// read, as it stood after the last byte; a file whose size changed while it was read is
// refused.
bool readWholeFile(HostFiles& files, const std::string& path, std::string& bytes,
                   FileRefusal& refusal, struct stat* info = nullptr);
bool readWholeFile(const std::string& path, std::string& bytes, FileRefusal& refusal,
                   struct stat* info = nullptr);
// The file appears only complete, or not at all.
bool writeWholeFile(HostFiles& files, const std::string& path, std::string_view bytes,
                    const WriteChoices& choices, FileRefusal& refusal);
bool writeWholeFile(const std::string& path, std::string_view bytes, const WriteChoices& choices,
                    FileRefusal& refusal);
// Moves the file from to the path to, never replacing a file there (the refusal's error
// is then EEXIST); onto another file system as a complete copy with the same permission
// bits before the original goes. With expected (the status that a read of from gave),
// what arrives is that very file, its size and times unchanged, and the original goes
// only as it was copied: anything else is refused and from is left where it is.
bool moveWithoutReplacing(HostFiles& files, const std::string& from, const std::string& to,
                          FileRefusal& refusal, const struct stat* expected = nullptr);
bool moveWithoutReplacing(const std::string& from, const std::string& to, FileRefusal& refusal);

}  // namespace kel
