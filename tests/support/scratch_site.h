// For the tests: a scratch directory that goes away with its contents, files
// read and written whole, and a tool run with its output and status caught.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kel::test::scratch {

class ScratchDir {
public:
    // A new directory of a random name under the system's temporary folder, made with
    // the file system's own calls so that the test host builds on every host.
    ScratchDir() {
        static std::mt19937_64 chance{std::random_device{}()};
        for (int tries = 0; tries < 100; ++tries) {
            char name[32];
            std::snprintf(name, sizeof name, "kel-test-%012llx",
                          static_cast<unsigned long long>(chance() & 0xFFFFFFFFFFFFull));
            std::filesystem::path scratch = std::filesystem::temp_directory_path() / name;
            std::error_code error;
            if (std::filesystem::create_directory(scratch, error)) {
                path_ = scratch.string();
                return;
            }
        }
        throw std::runtime_error("no scratch directory");
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in a directory of it, in byte order.
    std::vector<std::string> names(const std::string& sub = "") const {
        std::vector<std::string> result;
        for (const auto& entry :
             std::filesystem::directory_iterator(sub.empty() ? path_ : path_ + "/" + sub))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) throw std::runtime_error("cannot write " + path);
}

inline std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// True for any name, a dangling link included.
inline bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

template <typename Tool>
ToolRun runTool(Tool tool, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun run;
    run.status = tool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Runs with the current directory changed, as a tool started in a site directory.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

}  // namespace kel::test::scratch
