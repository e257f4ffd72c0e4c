// The file system as the programs reach it: DOS names mapped onto host paths, reading,
// and writing under a temporary name that is published by a rename at the close.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/host.h"
#include "host/dos_names.h"

namespace kel {

class HostFiles {
public:
    // Absolute DOS names start at root, relative ones at base.
    explicit HostFiles(std::string root = "/", std::string base = ".");
    ~HostFiles();

    int openFile(const std::string& dosName, OpenMode mode, int& handle);
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got);
    int writeFile(int handle, const char* bytes, std::size_t count);
    int fileSize(int handle, std::int64_t& size);
    int closeFile(int handle);
    void discardFile(int handle);
    // Drops every open file without publishing anything.
    void discardAll();

    // Fault injection for the tests: called before each step; a nonzero errno makes the
    // step fail with it instead of being done.
    std::function<int(FileStep step, const std::string& path)> fault;

private:
    struct Open {
        bool used = false;
        OpenMode mode = OpenMode::read;
        int fd = -1;
        std::string path;      // the file's own path (the link's target for a link)
        std::string tempPath;  // write mode: where the data goes until the close
        int cleanupSlot = -1;
    };

    int injected(FileStep step, const std::string& path);
    Open* find(int handle);
    int openForReading(const std::string& path, Open& open);
    int openForWriting(const std::string& path, Open& open);
    void release(Open& open, bool removeTemp);

    std::string root_;
    std::string base_;
    std::vector<Open> open_;
};

}  // namespace kel
