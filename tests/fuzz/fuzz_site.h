// One site directory for all the inputs of a fuzzing process: made once, and emptied of
// what an input left in it before the next one runs, so that an input costs its own
// files and not a fresh directory, its subdirectories and a FLG.PRM each time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_site.h"
#include "tests/support/test_host.h"

namespace kel::fuzz {

class FuzzSite {
public:
    // The directories that the inputs' files go in, made once; "" for the site itself.
    explicit FuzzSite(std::vector<std::string> directories, bool installed)
        : directories_(std::move(directories)) {
        if (installed) kel::test::TestHost(dir_.path()).install();
        for (const std::string& sub : directories_)
            std::filesystem::create_directories(sub.empty() ? dir_.path() : dir_ / sub);
        kept_ = names();
    }

    const std::string& dir() const { return dir_.path(); }

    // Removes everything an input added to the site, so that the next one finds it as it
    // was made. A directory that an input took away is an input the site cannot serve.
    void empty() const {
        for (const std::string& sub : directories_) {
            const std::string path = sub.empty() ? dir_.path() : dir_ / sub;
            for (const std::string& name : added(sub)) {
                const std::string full = path + "/" + name;
                if (unlink(full.c_str()) != 0) {
                    std::error_code ignored;
                    std::filesystem::remove_all(full, ignored);
                }
            }
        }
    }

    // The names an input left that begin with a dot: temporary files left behind.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> found;
        for (const std::string& sub : directories_) {
            for (const std::string& name : added(sub)) {
                if (name[0] == '.') found.push_back(sub + "/" + name);
            }
        }
        return found;
    }

private:
    // The names in a directory of the site that it was not made with. Read with
    // getdents64 into a buffer on the stack: opendir's buffer, allocated and filled under
    // the address sanitizer, costs more than the rest of an input's clearing.
    std::vector<std::string> added(const std::string& sub) const {
        const std::string path = sub.empty() ? dir_.path() : dir_ / sub;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("a site directory is gone: " + path);
        std::vector<std::string> found;
        alignas(8) char buffer[8192];
        for (;;) {
            ssize_t n = getdents64(fd, buffer, sizeof buffer);
            if (n < 0) fail("cannot list " + path);
            if (n == 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                const std::string name = entry->d_name;
                if (name != "." && name != ".." && !isKept(sub, name)) found.push_back(name);
                at += entry->d_reclen;
            }
        }
        close(fd);
        return found;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const std::string& sub : directories_) {
            for (const std::string& name : dir_.names(sub)) found.push_back(sub + "/" + name);
        }
        return found;
    }
    bool isKept(const std::string& sub, const std::string& name) const {
        const std::string full = sub + "/" + name;
        for (const std::string& kept : kept_) {
            if (kept == full) return true;
        }
        return false;
    }
    [[noreturn]] static void fail(const std::string& why) {
        std::fprintf(stderr, "fuzz site: %s\n", why.c_str());
        std::abort();
    }

    kel::test::scratch::ScratchDir dir_;
    std::vector<std::string> directories_;
    std::vector<std::string> kept_;
};

}  // namespace kel::fuzz
