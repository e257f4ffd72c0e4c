#include "host/dos_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "host/cp437.h"
#include "host/posix/directory_walk.h"
#include "host/posix/shared_directory.h"

namespace kel {
namespace {

// The entry of the directory open on directoryFd that stands for component: itself where
// it is there (a link included), else the first entry like it without regard to case,
// else the component as the program built it.
std::string entryFor(int directoryFd, const std::string& component) {
    struct stat st {};
    if (fstatat(directoryFd, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return component;
    std::vector<std::string> names = namesLike(directoryFd, component);
    return names.empty() ? component : names.front();
}

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

}  // namespace

std::string hostPathFor(const std::string& dosName, const std::string& root,
                        const std::string& base) {
    std::string name = dosName;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        name.erase(0, 2);
    bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');

    std::vector<std::string> components;
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) components.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) components.push_back(part);

    // Each component is matched in the directory that the walk has reached, whose links
    // on the way were followed only where the kernel's rule for shared directories
    // would. Where the walk stops (nothing there, or a link that the rule does not
    // follow), the rest stays as the program built it, and the open meets the same stop.
    std::string path = absolute ? (root.empty() ? "/" : root) : base;
    DirectoryWalk walk;
    bool reached = walk.walk(path);
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string component = cp437NameToUtf8(components[i]);
        const bool special = component == "." || component == "..";
        if (reached && !special) component = entryFor(walk.fd(), component);
        path = joined(path, component);
        if (reached && i + 1 < components.size()) reached = walk.enter(component);
    }
    return path.empty() ? std::string(".") : path;
}

std::string folderOfMissing(const std::string& hostPath) {
    struct stat st {};
    if (hostPath.empty() || lstat(hostPath.c_str(), &st) == 0 || errno != ENOENT) return {};
    std::size_t slash = hostPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0              ? std::string("/")
                                                   : hostPath.substr(0, slash);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (folder[0] == '/') return folder;
    std::vector<char> here(4096);
    while (!getcwd(here.data(), here.size())) {
        if (errno != ERANGE || here.size() > (1u << 20)) return {};
        here.resize(here.size() * 2);
    }
    std::string absolute = here.data();
    // "." and "./x" name the current folder and x in it.
    while (folder == "." || folder.starts_with("./")) folder.erase(0, folder.size() > 1 ? 2 : 1);
    if (folder.empty()) return absolute;
    return absolute == "/" ? "/" + folder : absolute + "/" + folder;
}

}  // namespace kel
