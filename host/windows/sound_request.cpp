#include "host/windows/sound_choice.h"

#include <utility>

namespace kel {

namespace {

// The value as Windows users write it: `set FLAG_KVT_SOUND=none ` keeps the blank before
// the line end, and names are not case-sensitive there.
std::string wordOf(const std::string& value) {
    std::string word = value.substr(0, value.find_last_not_of(" \t") + 1);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

}  // namespace

WindowsSoundChoice windowsSoundChoiceOf(const char* value, bool remote) {
    WindowsSoundChoice choice;
    const std::string word = value ? wordOf(value) : std::string();
    if (word.empty()) {
        if (remote) choice.kind = WindowsSoundChoice::Kind::bell;
        return choice;
    }
    choice.value = value;
    if (word == "none")
        choice.kind = WindowsSoundChoice::Kind::none;
    else if (word == "bell")
        choice.kind = WindowsSoundChoice::Kind::bell;
    else
        choice.kind = WindowsSoundChoice::Kind::unknown;
    return choice;
}

std::string windowsNoSoundLine(const std::string& program, const WindowsSoundChoice& choice) {
    std::string line = program + ": no sound: ";
    if (choice.kind == WindowsSoundChoice::Kind::bell)
        line += "the console bell did not open: standard output is not a console";
    else
        line += "'" + choice.value + "' is no sound output here (leave " + soundVariable +
                " unset, or set it to none or bell)";
    return line;
}

ToneOutputChoice windowsChosenOutput(const WindowsSoundChoice& choice, const std::string& program,
                                     ToneOutputOpener output, ToneOutputOpener bell,
                                     std::function<void(const std::string&)> report) {
    using Kind = WindowsSoundChoice::Kind;
    const bool named = !choice.value.empty();
    switch (choice.kind) {
        case Kind::defaultOutput:
            // A default that does not open leaves the bell to a console's operator.
            return {std::move(output), std::move(bell)};
        case Kind::bell:
            return {{}, [=]() -> std::unique_ptr<ToneOutput> {
                        auto opened = bell ? bell() : nullptr;
                        if (!opened && named && report) report(windowsNoSoundLine(program, choice));
                        return opened;
                    }};
        case Kind::unknown:
            return {[=]() -> std::unique_ptr<ToneOutput> {
                        if (report) report(windowsNoSoundLine(program, choice));
                        return nullptr;
                    },
                    {}};
        case Kind::none: break;
    }
    return {};
}

}  // namespace kel
