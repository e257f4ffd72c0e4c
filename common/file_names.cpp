// The names a channel is opened on: which are valid, and which stand for the same file.
#include "common/channel.h"

#include <cctype>

namespace kel {

Text foldedName(const Text& name) {
    Text folded;
    std::size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        start = 2;
    for (std::size_t i = start; i < name.size(); ++i) {
        char c = name[i];
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        folded += c;
    }
    return folded;
}

bool validName(const Text& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20) return false;
        switch (c) {
            case '*':
            case '?':
            case '"':
            case '+':
            case ',':
            case ';':
            case '<':
            case '=':
            case '>':
            case '[':
            case ']':
            case '|': return false;
            case ':':
                if (!(i == 1 && std::isalpha(static_cast<unsigned char>(name[0])))) return false;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace kel
