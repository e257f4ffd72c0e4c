// DOS names onto Windows paths: the names the programs build are Windows names already.
#include "host/dos_names.h"

#include <windows.h>

#include <cctype>

#include "host/cp437.h"
#include "host/windows/wide_text.h"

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

std::string folderOfMissing(const std::string& hostPath) {
    if (hostPath.empty()) return {};
    std::wstring path = widened(hostPath);
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return {};
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    wchar_t* name = nullptr;
    DWORD got = GetFullPathNameW(path.c_str(), size, full.data(), &name);
    if (got == 0 || got >= size || !name) return {};
    full.resize(static_cast<std::size_t>(name - full.data()));
    // The folder without its last backslash, unless it is a drive's root.
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return narrowed(full);
}

}  // namespace kel
