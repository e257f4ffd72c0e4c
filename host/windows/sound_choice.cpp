/*
 * Turns the sound variable's value into a choice, then the choice into openers that run later,
 * when the output is wanted. The stored value doubles as a flag: it stays empty unless the user
 * named something, and only a named choice is reported when it gives no sound.
 */
#include "host/windows/sound_choice.h"

#include <cstring>
#include <utility>

namespace kel {

WindowsSoundChoice windowsSoundChoiceOf(const char* value, bool remote) {
    WindowsSoundChoice choice;
    // An empty value counts as unset, and both leave choice.value empty, even where a remote
    // session selects the bell.
    if (!value || !*value) {
        if (remote) choice.kind = WindowsSoundChoice::Kind::bell;
        return choice;
    }
    choice.value = value;
    // The match is exact and case-sensitive: "Bell" becomes unknown.
    if (std::strcmp(value, "none") == 0)
        choice.kind = WindowsSoundChoice::Kind::none;
    else if (std::strcmp(value, "bell") == 0)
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
            // Captured by copy, since the opener can run after this function's arguments are gone.
            // A bell picked for a remote session fails without a line, as named is false.
            return {{}, [=]() -> std::unique_ptr<ToneOutput> {
                        auto opened = bell ? bell() : nullptr;
                        if (!opened && named && report) report(windowsNoSoundLine(program, choice));
                        return opened;
                    }};
        case Kind::unknown:
            // Opens nothing; it stands in the output's place so that the line is written when
            // opening is tried.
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
