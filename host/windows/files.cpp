// The file system on Windows: DOS names used as Windows paths, files read with other
// writers shut out, and files written under a temporary name in the same directory
// that the system's replace-and-write-through move publishes at the close, never over
// a file that another program wrote since this run looked at the name.
#include "host/files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <map>

#include "common/failure.h"
#include "host/windows/file_look.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_errors.h"

namespace kel {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The path as the wide API takes it; a long one in its full form behind \\?\, which
// lifts the limit of MAX_PATH characters.
std::wstring apiPath(const std::string& path) {
    std::wstring wide = widened(path);
    if (wide.size() < MAX_PATH - 16) return wide;
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.starts_with(L"\\\\?\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/:"); }

// The directory part with its separator ("" for a name in the current directory).
std::string directoryPart(const std::string& path) {
    std::size_t at = lastSeparator(path);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string namePart(const std::string& path) {
    std::size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The temporary names of a file, in the same directory, that no party picks up: a
// leading dot and the suffix .$$$, or behind the leftovers of dead runs that this run
// may not remove, .$$1 to .$$3. Held open without sharing while the file is written,
// the name is also the claim that keeps a second writer of the same file out; the
// system lets it go when the writer's process ends, however it ends.
constexpr int temporaryNames = 4;

std::string temporaryName(const std::string& path, int which) {
    static const char* const suffixes[temporaryNames] = {".$$$", ".$$1", ".$$2", ".$$3"};
    return directoryPart(path) + "." + namePart(path) + suffixes[which];
}

bool heldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// What stands at a temporary name that this run has not created.
enum class Leftover {
    none,
    removed,  // a dead run's, removed now
    kept,     // a dead run's that this run may not remove, left in place
    held,     // another run's, or one that this run can tell nothing of
    refused,  // the system refused the look (error)
};

Leftover leftoverAt(const std::wstring& temp, DWORD& error) {
    // Opened sharing nothing, which any other handle on it refuses, and removed as this
    // handle closes.
    HANDLE probe = CreateFileW(temp.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return Leftover::removed;
    }
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Leftover::none;
    if (heldByAnother(error)) return Leftover::held;
    if (error != ERROR_ACCESS_DENIED) return Leftover::refused;
    // Not this run's to remove (another user's, where only a file's owner may remove it;
    // a read-only one). The system weighs the access before the sharing, so whether a
    // process holds it is asked again by an open that only reads.
    probe = CreateFileW(temp.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return Leftover::kept;
    }
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Leftover::none;
    // Neither removed nor read (or being removed): it may be a living run's.
    return error == ERROR_ACCESS_DENIED || heldByAnother(error) ? Leftover::held
                                                                : Leftover::refused;
}

// Notes the system's refusal in its own words, for the diagnostic line, and gives its
// failure number.
int refused(FileRefusal& refusal, DWORD error, FileStep step) {
    refusal = {0, windowsErrorText(error)};
    return windowsFailure(error, step);
}

// A refusal of the programs' own, in the words the system uses for it.
int refusedAs(FileRefusal& refusal, DWORD error, int failure) {
    refusal = {0, windowsErrorText(error)};
    return failure;
}

// The file opened with the access that the move replacing it needs: for writing and
// deletion, sharing nothing, so that any handle that another program has on it, however
// it shares, is a sharing violation.
HANDLE openAlone(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// A move refused because another program opened the file since the open's probe is
// the same refusal as at the open: the file is held by another process.
int publishRefused(FileRefusal& refusal, const std::wstring& target, DWORD error) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        HANDLE existing = openAlone(target);
        if (existing != INVALID_HANDLE_VALUE)
            CloseHandle(existing);
        else if (GetLastError() == ERROR_SHARING_VIOLATION)
            return refusedAs(refusal, ERROR_SHARING_VIOLATION, permissionDenied);
    }
    return refused(refusal, error, FileStep::publish);
}

// Claims a temporary name for the file at path: the first of its names that this run
// creates, past the leftovers of dead runs that it may not remove, and only while no
// other run holds any of them (a run that holds a later one came past a leftover that
// was removed since). Gives 0 with the file held for writing, or the failure number.
int claimTemporary(FileRefusal& refusal, const std::string& path, std::string& temp,
                   HANDLE& file) {
    int claimed = -1;
    DWORD error = 0;
    for (int which = 0; which < temporaryNames && claimed < 0; ++which) {
        temp = temporaryName(path, which);
        const std::wstring name = apiPath(temp);
        // A dead run's file goes before the name is taken; one that comes back at once
        // is a living run's.
        Leftover there = Leftover::none;
        for (int tries = 0; tries < 3 && claimed < 0 && there != Leftover::kept; ++tries) {
            // Shared for deletion only, so that the move at the close can take it while
            // it is held.
            file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                claimed = which;
                break;
            }
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return refused(refusal, error, FileStep::create);
            there = leftoverAt(name, error);
            if (there == Leftover::held) return refusedAs(refusal, error, permissionDenied);
            if (there == Leftover::refused) return refused(refusal, error, FileStep::create);
        }
        if (claimed < 0 && there != Leftover::kept)
            return refusedAs(refusal, ERROR_SHARING_VIOLATION, permissionDenied);
    }
    // Every name kept by a dead run that this run may not remove.
    if (claimed < 0) return refusedAs(refusal, ERROR_ACCESS_DENIED, permissionDenied);
    // The other names again, now that this one is held; a dead run's leftover that may be
    // removed goes.
    for (int which = 0; which < temporaryNames; ++which) {
        if (which == claimed) continue;
        if (leftoverAt(apiPath(temporaryName(path, which)), error) == Leftover::held) {
            CloseHandle(file);
            DeleteFileW(apiPath(temp).c_str());
            return refusedAs(refusal, error, permissionDenied);
        }
    }
    return 0;
}

// A handle onto the C runtime's descriptor table, where the file table keeps it.
int descriptorFor(HANDLE handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

// What this run saw at a name before it wrote the file: at a read of it (flag's probe,
// a stand-in's read before its write), else at the open for writing.
struct KeptLook {
    FileLook look;
    bool read = false;
};

// The place of a name's look: its directory's full path and the name in it, letters
// folded, as the system matches names.
struct LookPlace {
    std::string directory;
    std::wstring name;
};

LookPlace lookPlaceOf(const std::string& path) {
    std::wstring full = widened(path);
    DWORD length = GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
    if (length > 0) {
        std::wstring made(length, L'\0');
        length = GetFullPathNameW(full.c_str(), length, made.data(), nullptr);
        if (length > 0 && length < made.size()) full = made.substr(0, length);
    }
    if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::size_t at = full.find_last_of(L"\\/");
    if (at == std::wstring::npos) return {std::string(), full};
    return {narrowed(full.substr(0, at)), full.substr(at + 1)};
}

int writtenSinceRefusal(FileRefusal& refusal, const std::string& path, const KeptLook& kept) {
    refusal = {0, "will not replace " + path + ": written since this run " +
                      (kept.read ? "read it" : "opened it")};
    return permissionDenied;
}

// The temporary file moved over its name, unless a file with content that the look did
// not see stands there now. A name that was free is taken only by a move that will not
// replace; a file that stands there is held, with writers shut out, while it is checked,
// and the move follows its release at once (the system's move replaces no file that is
// held open).
int publishOver(FileRefusal& refusal, const std::string& temp, const std::string& path,
                const KeptLook& kept) {
    const std::wstring from = apiPath(temp);
    const std::wstring to = apiPath(path);
    HANDLE there = CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    if (there == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return publishRefused(refusal, to, error);
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
        error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return writtenSinceRefusal(refusal, path, kept);
        return publishRefused(refusal, to, error);
    }
    FileLook now;
    DWORD attributes = 0;
    const bool seen = lookThrough(there, now, &attributes);
    const DWORD error = seen ? 0 : GetLastError();
    CloseHandle(there);
    if (!seen) return refused(refusal, error, FileStep::publish);
    // Made read-only since the open: refused as the open, and the system's move, refuse
    // it.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return refusedAs(refusal, ERROR_ACCESS_DENIED, pathFileAccessError);
    if (writtenSince(kept.look, now)) return writtenSinceRefusal(refusal, path, kept);
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING))
        return 0;
    return publishRefused(refusal, to, GetLastError());
}

}  // namespace

namespace {

// This run's looks at the names of one directory, kept to the end of the run.
struct LookDirectory {
    std::map<std::wstring, KeptLook> looks;  // by name, letters folded

    using Table = std::map<std::string, std::shared_ptr<LookDirectory>>;
    static const KeptLook* kept(const Table& table, const std::string& path) {
        LookPlace place = lookPlaceOf(path);
        auto directory = table.find(place.directory);
        if (directory == table.end()) return nullptr;
        auto look = directory->second->looks.find(place.name);
        return look == directory->second->looks.end() ? nullptr : &look->second;
    }
    static void keep(Table& table, const std::string& path, const KeptLook& look) {
        LookPlace place = lookPlaceOf(path);
        std::shared_ptr<LookDirectory>& directory = table[place.directory];
        if (!directory) directory = std::make_shared<LookDirectory>();
        directory->looks[place.name] = look;
    }
    static void forget(Table& table, const std::string& path) {
        LookPlace place = lookPlaceOf(path);
        auto directory = table.find(place.directory);
        if (directory != table.end()) directory->second->looks.erase(place.name);
    }
};

}  // namespace

// The run's own state: its looks, by directory.
struct HostFiles::Held {
    LookDirectory::Table directories;
};

namespace {

LookDirectory::Table& looksOf(std::shared_ptr<HostFiles::Held>& held) {
    if (!held) held = std::make_shared<HostFiles::Held>();
    return held->directories;
}

}  // namespace

// Other readers may share the file, a writer may not: a file that another process is
// writing is refused (a sharing violation), and none is changed while it is read.
int HostFiles::openForReading(const std::string& path, Open& open) {
    if (int error = injected(FileStep::openRead, path))
        return failureFor(error, FileStep::openRead);
    HANDLE file = CreateFileW(apiPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) LookDirectory::keep(looksOf(held_), path, {{}, true});
        return refused(refusal_, error, FileStep::openRead);
    }
    // A device (CON, NUL, a port) or a pipe is no disk file: refused at once, never read.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        refusal_ = {0, path + " is not a disk file"};
        return pathFileAccessError;
    }
    // As it is while this run reads it: no other program writes it meanwhile.
    KeptLook look{{}, true};
    if (lookThrough(file, look.look)) LookDirectory::keep(looksOf(held_), path, look);
    open.fd = descriptorFor(file, _O_RDONLY);
    if (open.fd < 0) return tooManyFiles;
    open.path = path;
    return 0;
}

// The permission bits of the choices mean nothing here: a new file takes the access
// rights of its directory, as every new file on Windows does.
int HostFiles::openForWriting(const std::string& path, const WriteChoices& choices,
                              Open& open) {
    if (int error = injected(FileStep::openWrite, path))
        return failureFor(error, FileStep::openWrite);
    std::wstring target = apiPath(path);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return refused(refusal_, error, FileStep::openWrite);
    } else if (!choices.replace) {
        refusal_ = {EEXIST, "will not replace " + path};
        return failureFor(EEXIST, FileStep::openWrite);
    } else {
        // A file written since this run read it is another program's work: that comes
        // before whether this run may write it.
        const KeptLook* kept = LookDirectory::kept(looksOf(held_), path);
        FileLook now;
        if (kept && lookAt(target, now) == 0 && writtenSince(kept->look, now))
            return writtenSinceRefusal(refusal_, path, *kept);
        // A directory or a read-only file may not be written.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            return refusedAs(refusal_, ERROR_ACCESS_DENIED, pathFileAccessError);
        // The access that the replacing move at the close will need: the file written
        // and deleted, and no other handle on it. So a file that another program holds
        // open, whatever it shares, is refused here as the open would refuse it, not at
        // the close; a device is refused too.
        HANDLE existing = openAlone(target);
        if (existing == INVALID_HANDLE_VALUE)
            return refused(refusal_, GetLastError(), FileStep::openWrite);
        bool isDisk = GetFileType(existing) == FILE_TYPE_DISK;
        CloseHandle(existing);
        if (!isDisk) {
            refusal_ = {0, path + " is not a disk file"};
            return pathFileAccessError;
        }
    }

    if (int error = injected(FileStep::create, temporaryName(path, 0)))
        return failureFor(error, FileStep::create);
    std::string temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (int failure = claimTemporary(refusal_, path, temp, file)) return failure;
    open.fd = descriptorFor(file, 0);
    if (open.fd < 0) {
        DeleteFileW(apiPath(temp).c_str());
        return tooManyFiles;
    }
    open.path = path;
    open.tempPath = temp;
    open.replace = choices.replace;
    // Again now that no other run can write it; a name that this run has not read is
    // kept to as this open finds it.
    FileLook now;
    const bool seen = lookAt(target, now) == 0;
    if (const KeptLook* kept = LookDirectory::kept(looksOf(held_), path)) {
        if (seen && writtenSince(kept->look, now)) {
            release(open, true);
            return writtenSinceRefusal(refusal_, path, *kept);
        }
    } else if (seen) {
        LookDirectory::keep(looksOf(held_), path, {now, false});
    }
    return 0;
}

int HostFiles::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    if (int error = injected(FileStep::read, open->path)) return failureFor(error, FileStep::read);
    DWORD count = 0;
    DWORD want = max > 0x40000000 ? 0x40000000 : static_cast<DWORD>(max);
    if (!ReadFile(handleOf(open->fd), buffer, want, &count, nullptr)) {
        DWORD error = GetLastError();
        if (error != ERROR_HANDLE_EOF) return refused(refusal_, error, FileStep::read);
    }
    got = count;
    return 0;
}

int HostFiles::writeFile(int handle, const char* bytes, std::size_t count) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    if (int error = injected(FileStep::write, open->path))
        return failureFor(error, FileStep::write);
    while (count > 0) {
        DWORD part = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handleOf(open->fd), bytes, part, &written, nullptr))
            return refused(refusal_, GetLastError(), FileStep::write);
        if (written == 0) return refusedAs(refusal_, ERROR_DISK_FULL, diskFull);
        bytes += written;
        count -= written;
    }
    return 0;
}

int HostFiles::fileSize(int handle, std::int64_t& size) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handleOf(open->fd), &length))
        return refused(refusal_, GetLastError(), FileStep::read);
    size = length.QuadPart;
    return 0;
}

// The volume and the file index stand for the device and the inode; the last write
// time, in 100 ns steps, for the modification time, and the change time (which no
// program sets back) for the change time.
int HostFiles::fileIdentity(int handle, FileIdentity& identity) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(open->fd), &info))
        return refused(refusal_, GetLastError(), FileStep::read);
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.modifiedNanoseconds =
        static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime) *
        100;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handleOf(open->fd), FileBasicInfo, &basic, sizeof basic))
        identity.changedNanoseconds = basic.ChangeTime.QuadPart * 100;
    return 0;
}

bool HostFiles::syncsDirectories() { return false; }

int HostFiles::closeFile(int handle) {
    Open* open = find(handle);
    if (!open) return 0;
    if (open->mode == OpenMode::read) {
        release(*open, false);
        return 0;
    }
    // The data reach the disk before the file appears under its name.
    int failure = 0;
    if (int error = injected(FileStep::flush, open->path))
        failure = failureFor(error, FileStep::flush);
    else if (!FlushFileBuffers(handleOf(open->fd)))
        failure = refused(refusal_, GetLastError(), FileStep::flush);
    // Moved over its name while still held, so that no other writer comes between;
    // closed after.
    if (!failure) {
        if (int error = injected(FileStep::close, open->path))
            failure = failureFor(error, FileStep::close);
    }
    if (!failure) {
        const KeptLook* kept = LookDirectory::kept(looksOf(held_), open->path);
        if (int error = injected(FileStep::publish, open->path))
            failure = failureFor(error, FileStep::publish);
        else if (open->replace && kept)
            failure = publishOver(refusal_, open->tempPath, open->path, *kept);
        else if (!MoveFileExW(apiPath(open->tempPath).c_str(), apiPath(open->path).c_str(),
                              MOVEFILE_WRITE_THROUGH |
                                  (open->replace ? MOVEFILE_REPLACE_EXISTING : 0)))
            failure = publishRefused(refusal_, apiPath(open->path), GetLastError());
        // The file at the name is this run's own now: a later write of it keeps to what
        // its own open finds.
        if (!failure) LookDirectory::forget(looksOf(held_), open->path);
    }
    release(*open, failure != 0);
    return failure;
}

void HostFiles::release(Open& open, bool removeTemp) {
    if (open.fd >= 0) _close(open.fd);
    if (removeTemp && !open.tempPath.empty()) DeleteFileW(apiPath(open.tempPath).c_str());
    open = Open{};
}

}  // namespace kel

namespace kel {
namespace {

// A stand-in's refusal: what was refused, and the system's words for it.
FileRefusal toolRefusal(const std::string& what, const HostFiles& files, int failure) {
    const FileRefusal& refusal = files.lastRefusal();
    if (refusal.error != 0) return {refusal.error, what};
    return {0, what + ": " + (refusal.what.empty() ? failureMessage(failure) : refusal.what)};
}

}  // namespace

bool readWholeFile(HostFiles& files, const std::string& path, std::string& bytes,
                   FileRefusal& refusal, struct stat* info) {
    int handle = -1;
    int failure = files.openPath(path, OpenMode::read, handle);
    bytes.clear();
    while (!failure) {
        char block[65536];
        std::size_t got = 0;
        failure = files.readFile(handle, block, sizeof block, got);
        if (got == 0) break;
        bytes.append(block, got);
    }
    // The size after the last byte, which is also what a later write of the same run
    // holds the file to.
    std::int64_t size = 0;
    if (!failure) failure = files.fileSize(handle, size);
    if (failure) {
        refusal = toolRefusal("cannot read " + path, files, failure);
        if (handle >= 0) files.closeFile(handle);
        return false;
    }
    files.closeFile(handle);
    if (static_cast<std::size_t>(size) != bytes.size()) {
        refusal = {0, "cannot read " + path + ": it changed while it was read"};
        return false;
    }
    if (info) {
        *info = {};
        info->st_mode = S_IFREG | 0666;
        info->st_size = static_cast<decltype(info->st_size)>(size);
    }
    return true;
}

bool writeWholeFile(HostFiles& files, const std::string& path, std::string_view bytes,
                    const WriteChoices& choices, FileRefusal& refusal) {
    int handle = -1;
    int failure = files.openPath(path, OpenMode::write, handle, choices);
    if (!failure) {
        failure = files.writeFile(handle, bytes.data(), bytes.size());
        if (failure) {
            refusal = toolRefusal("cannot write " + path, files, failure);
            files.discardFile(handle);  // unpublished, its temporary file gone
            return false;
        }
        failure = files.closeFile(handle);
    }
    if (failure) {
        refusal = toolRefusal("cannot write " + path, files, failure);
        return false;
    }
    return true;
}

// The system's move never replaces a file unless it is asked to, and onto another volume
// it copies the file and removes the original. The status that a read gives here holds
// only the size, so that is what expected is held to.
bool moveWithoutReplacing(HostFiles&, const std::string& from, const std::string& to,
                          FileRefusal& refusal, const struct stat* expected) {
    if (expected) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(apiPath(from).c_str(), GetFileExInfoStandard, &data)) {
            refusal = {0, "cannot move " + from + " to " + to + ": " +
                              windowsErrorText(GetLastError())};
            return false;
        }
        const std::int64_t size =
            (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (size != static_cast<std::int64_t>(expected->st_size)) {
            refusal = {0, "will not move " + from + ": it changed since it was read"};
            return false;
        }
    }
    if (MoveFileExW(apiPath(from).c_str(), apiPath(to).c_str(),
                    MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return true;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        refusal = {EEXIST, "cannot move " + from + " to " + to};
    else
        refusal = {0, "cannot move " + from + " to " + to + ": " + windowsErrorText(error)};
    return false;
}

}  // namespace kel
