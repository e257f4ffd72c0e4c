#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kel {
namespace {

namespace fs = std::filesystem;

// A scratch tree that stands for the root, with the current directory in it:
//   TFC/A.M$  Tfc/  tfc/  Exch/  Müß.M$  base/LOCAL
struct Tree {
    std::string root;
    std::string base;
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "kel-names-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        base = root + "/base";
        for (const char* dir : {"TFC", "Tfc", "tfc", "Exch", "base"})
            fs::create_directory(root + "/" + dir);
        for (const char* file : {"TFC/A.M$", "Müß.M$", "base/LOCAL"})
            std::ofstream(root + "/" + file);
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

TEST(DosNamesTest, NamesOntoHostPaths) {
    Tree tree;
    struct Case {
        const char* dosName;
        const char* path;  // below the root; empty for the root itself
    };
    const Case cases[] = {
        // The exact name wins; otherwise the first match in byte order (TFC, Tfc, tfc).
        {"\\TFC", "TFC"},
        {"\\tfc", "tfc"},
        {"\\Tfc", "Tfc"},
        {"\\tFC", "TFC"},
        {"\\tfc\\a.m$", "tfc/a.m$"},  // not in tfc: stays as the program built it
        {"\\tFc\\a.m$", "TFC/A.M$"},
        {"\\EXCH\\NEW.R", "Exch/NEW.R"},
        {"\\NODIR\\X", "NODIR/X"},
        // A drive is dropped: C:\X starts at the root, C:X in the current directory.
        {"C:\\TFC\\A.M$", "TFC/A.M$"},
        {"c:/exch", "Exch"},
        {"C:TFC", "base/TFC"},
        {"C:local", "base/LOCAL"},
        {"LOCAL", "base/LOCAL"},
        {"local", "base/LOCAL"},
        // Backslash and slash both separate; repeated separators are one.
        {"\\TFC/A.M$", "TFC/A.M$"},
        {"\\\\TFC//\\A.M$", "TFC/A.M$"},
        {"\\", ""},
        {"C:\\", ""},
        {"\\TFC\\..\\exch", "TFC/../Exch"},
        // Code page 437 components: bytes above 127 as UTF-8, only ASCII case folded.
        {"\\M\x81\xe1.M$", "Müß.M$"},
        {"\\m\x81\xe1.m$", "Müß.M$"},
        {"\\M\x9a\xe1.M$", "MÜß.M$"},
        {"\\NEW\x80", "NEWÇ"},
    };
    for (const Case& c : cases) {
        std::string want = *c.path ? tree.root + "/" + c.path : tree.root;
        EXPECT_EQ(hostPathFor(c.dosName, tree.root, tree.base), want) << c.dosName;
    }
    // Without a root the host's own root; without a current directory, names are relative.
    EXPECT_EQ(hostPathFor("C:\\", "", tree.base), "/");
    EXPECT_EQ(hostPathFor("", "", ""), ".");
    EXPECT_EQ(hostPathFor("C:", tree.root, tree.base), tree.base);
}

}  // namespace
}  // namespace kel
