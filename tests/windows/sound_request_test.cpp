#include "host/windows/sound_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kel {
namespace {

// An output that only says which it is.
class Named : public ToneOutput {
public:
    explicit Named(std::string name) : name(std::move(name)) {}
    void begin(double, double) override {}
    void addTone(std::uint16_t, std::uint32_t, double) override {}
    void cut(double) override {}
    Next play(double) override { return Next{}; }
    bool end(double, double) override { return true; }
    std::string name;
};

ToneOutputOpener opens(const char* name, bool works) {
    return [=]() -> std::unique_ptr<ToneOutput> {
        if (!works) return nullptr;
        return std::make_unique<Named>(name);
    };
}

TEST(WindowsSoundRequest, TheValuesThatMeanSomethingHere) {
    struct Case {
        const char* value;
        bool remote;
        bool outputOpens;
        bool console;
        const char* sounds;  // the output that plays, "" for none
        const char* line;    // on standard error, "" for none
    } cases[] = {
        {.value = nullptr, .remote = false, .outputOpens = true, .console = true,
         .sounds = "waveOut", .line = ""},
        {.value = "", .remote = false, .outputOpens = true, .console = false,
         .sounds = "waveOut", .line = ""},
        // A missing default: the bell on a console, else silence, and no word of it.
        {.value = nullptr, .remote = false, .outputOpens = false, .console = true,
         .sounds = "bell", .line = ""},
        {.value = nullptr, .remote = false, .outputOpens = false, .console = false,
         .sounds = "", .line = ""},
        {.value = nullptr, .remote = true, .outputOpens = true, .console = true,
         .sounds = "bell", .line = ""},
        {.value = nullptr, .remote = true, .outputOpens = true, .console = false,
         .sounds = "", .line = ""},
        {.value = "none", .remote = false, .outputOpens = true, .console = true,
         .sounds = "", .line = ""},
        {.value = "bell", .remote = false, .outputOpens = true, .console = true,
         .sounds = "bell", .line = ""},
        {.value = "bell", .remote = false, .outputOpens = true, .console = false, .sounds = "",
         .line = "kvt: no sound: the console bell did not open: standard output is not a console"},
        // As Windows takes names: any case, blanks at the end dropped.
        {.value = "none ", .remote = false, .outputOpens = true, .console = true,
         .sounds = "", .line = ""},
        {.value = "NONE \t ", .remote = false, .outputOpens = true, .console = false,
         .sounds = "", .line = ""},
        {.value = "Bell", .remote = false, .outputOpens = true, .console = true,
         .sounds = "bell", .line = ""},
        {.value = "bell  ", .remote = false, .outputOpens = true, .console = false, .sounds = "",
         .line = "kvt: no sound: the console bell did not open: standard output is not a console"},
        {.value = "  ", .remote = false, .outputOpens = true, .console = true,
         .sounds = "waveOut", .line = ""},
        {.value = "  ", .remote = true, .outputOpens = true, .console = true,
         .sounds = "bell", .line = ""},
        // A blank before the word is part of a value that names nothing.
        {.value = " none", .remote = false, .outputOpens = true, .console = false, .sounds = "",
         .line = "kvt: no sound: ' none' is no sound output here (leave FLAG_KVT_SOUND unset, "
                 "or set it to none or bell)"},
        {.value = "hw:1", .remote = true, .outputOpens = true, .console = true, .sounds = "",
         .line = "kvt: no sound: 'hw:1' is no sound output here (leave FLAG_KVT_SOUND unset, "
                 "or set it to none or bell)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.remote ? " remote" : "") +
                     (c.outputOpens ? "" : " no output") + (c.console ? "" : " no console"));
        std::vector<std::string> lines;
        ToneOutputOpeners openers = windowsOpenersFor(
            windowsSoundRequestOf(c.value, c.remote), "kvt", opens("waveOut", c.outputOpens),
            opens("bell", c.console), [&](const std::string& line) { lines.push_back(line); });
        std::unique_ptr<ToneOutput> output = openers.device ? openers.device() : nullptr;
        if (!output && openers.bell) output = openers.bell();
        EXPECT_EQ(output ? static_cast<Named&>(*output).name : "", c.sounds);
        EXPECT_EQ(lines, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kel
