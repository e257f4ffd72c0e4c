/*
 * Lists one directory and narrows the listing to the names that can complete a typed word. Both
 * public functions start from the same sorted list of regular files and keep its order while they
 * filter it by a prefix, compared without ASCII case. A directory that cannot be opened gives an
 * empty list, not an error.
 */
#include "completion/candidates.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace kel::completion {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWith(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(name[i]) != upper(prefix[i])) return false;
    return true;
}

// The regular files of dir (through links, as the programs open them), without the
// hidden ones (a file being written is a dot-file) and without names that a shell line
// cannot hold whole (a control byte).
std::vector<std::string> regularFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (!listing) return names;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        // Taken as unsigned, since where char is signed the bytes from 80h up would compare as
        // below 20h and drop every UTF-8 name.
        if (std::any_of(name.begin(), name.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
            continue;
        struct stat st;
        const std::string path = (dir.empty() || dir.back() == '/' ? dir : dir + "/") + name;
        // A link whose target is gone fails here and is left out.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> messageNumbers(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> numbers;
    for (const std::string& name : regularFiles(dir)) {
        // Five characters are the least that leave a number: M.M$ has four and is passed over,
        // while M12.M$ has six and gives 12.
        if (name.size() < 5 || upper(name[0]) != 'M') continue;
        const std::string extension = name.substr(name.size() - 3);
        if (extension[0] != '.' || upper(extension[1]) != 'M' || extension[2] != '$') continue;
        const std::string number = name.substr(1, name.size() - 4);
        if (startsWith(number, prefix)) numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::string> trafficFiles(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& name : regularFiles(dir))
        if (startsWith(name, prefix)) names.push_back(name);
    return names;
}

}  // namespace kel::completion
