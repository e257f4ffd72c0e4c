// DOS names onto Windows paths: the names the programs build are Windows names already.
#include "host/dos_names.h"

#include <cctype>

#include "host/cp437.h"

namespace kel {

std::string hostPathFor(const std::string& dosName, const std::string& root,
                        const std::string& base) {
    std::string name = dosName;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    if (root.empty() && base.empty()) return cp437NameToUtf8(name);

    // Below a scratch directory: the drive goes, the rest is placed under root or base.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        name.erase(0, 2);
    bool absolute = !name.empty() && name[0] == '\\';
    std::string path = absolute ? root : base;
    if (path.empty()) path = ".";
    if (absolute) name.erase(0, name.find_first_not_of('\\'));
    if (name.empty()) return path;
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path + cp437NameToUtf8(name);
}

}  // namespace kel
