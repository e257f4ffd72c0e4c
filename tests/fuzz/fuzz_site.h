// One site directory for all the inputs of a fuzzing process: made once, and emptied of
// what an input left in it before the next one runs, so that an input costs its own
// files and not a fresh directory, its subdirectories and a FLG.PRM each time.
#pragma once

#include <dirent.h>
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
            DIR* d = opendir(path.c_str());
            if (!d) fail("a site directory is gone: " + path);
            std::vector<std::string> gone;
            while (dirent* entry = readdir(d)) {
                std::string name = entry->d_name;
                if (name == "." || name == ".." || isKept(sub, name)) continue;
                gone.push_back(path + "/" + name);
            }
            closedir(d);
            for (const std::string& name : gone) {
                if (unlink(name.c_str()) != 0) {
                    std::error_code ignored;
                    std::filesystem::remove_all(name, ignored);
                }
            }
        }
    }

private:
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
