// Draws the pictures of what an operator sees: every panel of both programs, flag's
// moving screen with its banners and kvt's echo. Each program runs on the test host in
// a copy of the sample installation, along the road of message 42 with the stand-ins,
// and each picture is drawn from the screen model at its moment.
//
//   screen_pictures EXAMPLES-DIR OUT-DIR          writes OUT-DIR/NAME.svg, every picture
//   screen_pictures --check EXAMPLES-DIR DIR      exits 1 unless DIR holds these pictures
//                                                 and no others, byte for byte
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "kvt/kvt.h"
#include "tests/support/run_moment.h"
#include "tests/support/screen_svg.h"
#include "tests/support/test_host.h"
#include "tools/kelmor_send.h"
#include "tools/trendal.h"

namespace {

namespace fs = std::filesystem;
using kel::Screen;
using kel::test::RunMoment;
using kel::test::TestHost;

struct Picture {
    std::string name;
    std::string svg;
};

// A site on the test host: a copy of the sample installation, the programs and the
// stand-ins run in it one after the other, and the pictures taken on the way.
class Road {
public:
    explicit Road(const std::string& examples, bool withParameterFile = true) {
        fs::copy(examples, host_.dir(), fs::copy_options::recursive);
        if (!withParameterFile) fs::remove(host_.path("FLG.PRM"));
    }

    // Runs flag or kvt. A run that waits for a key (a panel of flag's, the stop
    // report) gets one a minute in, long after every alarm and pause.
    void run(const std::string& program, const std::vector<std::string>& arguments,
             bool waitsForKey = false) {
        if (waitsForKey) host_.keyAt(host_.now() + 60, "\r");
        int exitCode = program == "flag" ? host_.run(kel::flagProgram, arguments, kel::flagModule)
                                         : host_.run(kel::kvtProgram, arguments, kel::kvtModule);
        host_.keys.clear();
        if (exitCode != 0)
            throw std::runtime_error(program + " ended with " + std::to_string(exitCode));
    }

    // A stand-in, run in the site as its current directory.
    void tool(int (*stand)(const std::vector<std::string>&, std::ostream&, std::ostream&),
              const std::vector<std::string>& arguments) {
        fs::path back = fs::current_path();
        fs::current_path(host_.dir());
        std::ostringstream out, err;
        int status = stand(arguments, out, err);
        fs::current_path(back);
        if (status != 0) throw std::runtime_error("a stand-in failed: " + err.str());
    }

    void take(std::vector<Picture>& pictures, const std::string& name, const std::string& title,
              RunMoment moment) {
        const Screen* screen = kel::test::screenAt(host_, moment, -1);
        if (!screen) throw std::runtime_error("no moment for " + name);
        pictures.push_back({name, kel::test::screenSvg(*screen, title)});
    }

    TestHost& host() { return host_; }

private:
    TestHost host_;
};

std::vector<Picture> drawAll(const std::string& examples) {
    std::vector<Picture> pictures;
    using kel::tools::runKelmorSend;
    using kel::tools::runTrendal;

    Road road(examples);
    road.run("flag", {}, true);
    road.take(pictures, "flag-no-message-number", "flag without an argument: NO MESSAGE NUMBER",
              RunMoment::keyWait);
    road.run("flag", {"43"}, true);
    road.take(pictures, "flag-file-not-found", "flag 43 without its message file: FILE NOT FOUND",
              RunMoment::keyWait);
    road.run("kvt", {});
    road.take(pictures, "kvt-destination-omitted",
              "kvt without an argument: DESTINATION FILE NAME OMITTED!!", RunMoment::end);
    road.run("kvt", {"&KE42"});
    road.take(pictures, "kvt-file-not-found", "kvt &KE42 before flag made it: FILE NOT FOUND",
              RunMoment::end);

    road.tool(runKelmorSend, {"--from", "messages/42.txt", "42"});
    road.run("flag", {"42"});
    road.take(pictures, "flag-moving",
              "flag 42 moving its message, with the Priority and Flash banners",
              RunMoment::clearing);
    road.run("flag", {"42"}, true);
    road.take(pictures, "flag-already-moved", "flag 42 again: FILE HAS ALREADY BEEN MOVED",
              RunMoment::keyWait);
    road.run("kvt", {"&KE42"});
    road.take(pictures, "kvt-not-refiled", "kvt &KE42 before the refiling: NOT PROPERLY REFILED",
              RunMoment::end);

    road.tool(runTrendal, {"&KE42"});
    road.run("kvt", {"&KE42"});
    road.take(pictures, "kvt-echo", "kvt &KE42 transferring: the banners, the header and the echo",
              RunMoment::clearing);
    fs::remove_all(road.host().path("EXCHANGE"));
    road.run("kvt", {"&KE42"}, true);
    road.take(pictures, "kvt-transfer-not-opened",
              "kvt &KE42 without its exchange directory: the path NOT FOUND and the stop report",
              RunMoment::end);

    Road bare(examples, false);
    bare.run("flag", {"42"}, true);
    bare.take(pictures, "flag-prm-not-found", "flag 42 without FLG.PRM: FLG.PRM NOT FOUND",
              RunMoment::keyWait);
    bare.run("kvt", {"&KE42"});
    bare.take(pictures, "kvt-prm-not-found", "kvt &KE42 without FLG.PRM: the installation panel",
              RunMoment::end);
    return pictures;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int usage() {
    std::fprintf(stderr, "usage: screen_pictures [--check] EXAMPLES-DIR DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool check = !args.empty() && args[0] == "--check";
    if (check) args.erase(args.begin());
    if (args.size() != 2) return usage();
    const fs::path dir = args[1];

    std::vector<Picture> pictures;
    try {
        pictures = drawAll(args[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "screen_pictures: %s\n", error.what());
        return 1;
    }

    if (!check) {
        fs::create_directories(dir);
        for (const Picture& p : pictures) {
            std::ofstream out(dir / (p.name + ".svg"), std::ios::binary | std::ios::trunc);
            out << p.svg;
            if (!out.flush()) {
                std::fprintf(stderr, "screen_pictures: cannot write %s\n", (dir / p.name).c_str());
                return 1;
            }
        }
        std::printf("screen_pictures: %zu pictures in %s\n", pictures.size(), dir.c_str());
        return 0;
    }

    int differing = 0;
    std::set<std::string> drawn;
    for (const Picture& p : pictures) {
        drawn.insert(p.name + ".svg");
        fs::path file = dir / (p.name + ".svg");
        if (!fs::exists(file)) {
            std::printf("missing  %s\n", file.c_str());
            ++differing;
        } else if (readAll(file) != p.svg) {
            std::printf("differs  %s (scripts/pictures draws it again)\n", file.c_str());
            ++differing;
        } else {
            std::printf("ok       %s\n", file.c_str());
        }
    }
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".svg" && !drawn.count(name)) {
                std::printf("no longer drawn  %s\n", entry.path().c_str());
                ++differing;
            }
        }
    }
    std::printf("%zu pictures, %d not as the programs draw them\n", pictures.size(), differing);
    return differing ? 1 : 0;
}
