// The table of open files that both hosts keep: handles onto its entries, the fault
// hook, and the ends that drop every file. How a file is opened, read, written and
// published is each host's own (host/posix/files.cpp, host/windows/files.cpp).
#include "host/files.h"

#include <cstring>

#include "host/cp437.h"
#include "host/dos_names.h"

namespace kel {

std::string FileRefusal::text() const {
    return error == 0 ? what : what + ": " + std::strerror(error);
}

HostFiles::HostFiles(std::string root, std::string base)
    : root_(std::move(root)), base_(std::move(base)) {}

HostFiles::~HostFiles() { discardAll(); }

int HostFiles::injected(FileStep step, const std::string& path) {
    return fault ? fault(step, path) : 0;
}

int HostFiles::refuse(int error, FileStep step, std::string what) {
    refusal_ = {error, std::move(what)};
    return failureFor(error, step);
}

HostFiles::Open* HostFiles::find(int handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= open_.size()) return nullptr;
    Open& open = open_[static_cast<std::size_t>(handle)];
    return open.used ? &open : nullptr;
}

int HostFiles::openFile(const std::string& dosName, OpenMode mode, int& handle) {
    return openPath(hostPathFor(dosName, root_, base_), mode, handle);
}

int HostFiles::openPath(const std::string& path, OpenMode mode, int& handle,
                        const WriteChoices& choices) {
    Open open;
    open.mode = mode;
    int failure =
        mode == OpenMode::read ? openForReading(path, open) : openForWriting(path, choices, open);
    if (failure) return failure;
    open.used = true;
    for (std::size_t i = 0; i < open_.size(); ++i) {
        if (!open_[i].used) {
            open_[i] = open;
            handle = static_cast<int>(i);
            return 0;
        }
    }
    open_.push_back(open);
    handle = static_cast<int>(open_.size() - 1);
    return 0;
}

FileAccount HostFiles::accountOf(const std::string& dosName) const {
    std::string path = hostPathFor(dosName, root_, base_);
    if (path.starts_with("./")) path.erase(0, 2);
    std::string words = refusal_.error != 0 ? std::strerror(refusal_.error) : refusal_.what;
    return {cp437ToUtf8(dosName), path, words, folderOfMissing(path)};
}

void HostFiles::discardFile(int handle) {
    if (Open* open = find(handle)) release(*open, true);
}

void HostFiles::discardAll() {
    for (Open& open : open_) {
        if (open.used) release(open, true);
    }
    held_.reset();  // a run's hold on its directories ends with it
}

}  // namespace kel
