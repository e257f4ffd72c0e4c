#include "tools/site.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "host/cp437.h"
#include "host/dos_names.h"
#include "tools/safe_file.h"

namespace kel::tools {

std::optional<std::string> utf8ToCp437(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c0 = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        std::size_t length;
        if (c0 < 0x80) { c = c0; length = 1; }
        else if ((c0 & 0xE0) == 0xC0) { c = c0 & 0x1F; length = 2; }
        else if ((c0 & 0xF0) == 0xE0) { c = c0 & 0x0F; length = 3; }
        else return std::nullopt;
        if (i + length > utf8.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto ck = static_cast<unsigned char>(utf8[i + k]);
            if ((ck & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (ck & 0x3F);
        }
        i += length;
        if (c < 0x80) {
            if (length != 1) return std::nullopt;
            out += static_cast<char>(c);
            continue;
        }
        // The host writes bytes above 127 as their code page 437 characters.
        const int code = cp437FromCodePoint(c);
        if (code < 0x80) return std::nullopt;
        out += static_cast<char>(code);
    }
    return out;
}

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string hostDirectory(const std::string& dosEntry) {
    // The programs put a backslash and a name after the entry, so an empty entry (or a
    // bare drive) is the root.
    std::string dir = hostPathFor(dosEntry + "\\", "/", "");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string hostName(const std::string& dir, const std::string& name) { return hostPathFor(name, "/", dir); }

std::optional<std::string> currentParameterFile() {
    const std::string name = hostName("", "FLG.PRM");
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return name;
}

std::optional<SiteDirectories> readParameterFile(const std::string& path, std::string& error) {
    std::string bytes;
    if (error = readWholeFile(path, bytes); !error.empty()) return std::nullopt;
    if (const auto mark = bytes.find('\x1a'); mark != std::string::npos) bytes.resize(mark);

    // Fields end at a comma or a carriage return (with the line feed after it); other
    // line feeds are dropped. Blanks around a field are trimmed; a quoted field is the
    // text between its quotes.
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (fields.size() < 3) {
        while (pos < bytes.size() && bytes[pos] == ' ') ++pos;
        if (pos >= bytes.size()) break;
        std::string field;
        if (bytes[pos] == '"') {
            const auto close = bytes.find('"', pos + 1);
            field = bytes.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
            pos = close == std::string::npos ? bytes.size() : close + 1;
            while (pos < bytes.size() && bytes[pos] == ' ') ++pos;
            if (pos < bytes.size() && bytes[pos] == ',') ++pos;
            else if (pos < bytes.size() && bytes[pos] == '\r') pos += (pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        } else {
            while (pos < bytes.size() && bytes[pos] != ',' && bytes[pos] != '\r') {
                if (bytes[pos] != '\n' && bytes[pos] != '\0') field += bytes[pos];
                ++pos;
            }
            if (pos < bytes.size() && bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ++pos;
            if (pos < bytes.size()) ++pos;
            const auto first = field.find_first_not_of(" \t");
            field = first == std::string::npos ? "" : field.substr(first);
            while (!field.empty() && field.back() == ' ') field.pop_back();
        }
        fields.push_back(field);
    }
    if (fields.size() < 3) {
        error = path + " holds fewer than three entries";
        return std::nullopt;
    }
    return SiteDirectories{hostDirectory(fields[1]), hostDirectory(fields[2])};
}

}  // namespace kel::tools
