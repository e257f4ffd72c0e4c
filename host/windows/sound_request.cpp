#include "host/windows/sound_request.h"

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

WindowsSoundRequest windowsSoundRequestOf(const char* value, bool remote) {
    WindowsSoundRequest request;
    const std::string word = value ? wordOf(value) : std::string();
    if (word.empty()) {
        if (remote) request.kind = WindowsSoundRequest::Kind::bell;
        return request;
    }
    request.value = value;
    if (word == "none")
        request.kind = WindowsSoundRequest::Kind::none;
    else if (word == "bell")
        request.kind = WindowsSoundRequest::Kind::bell;
    else
        request.kind = WindowsSoundRequest::Kind::unknown;
    return request;
}

std::string windowsNoSoundLine(const std::string& program, const WindowsSoundRequest& request) {
    std::string line = program + ": no sound: ";
    if (request.kind == WindowsSoundRequest::Kind::bell)
        line += "the console bell did not open: standard output is not a console";
    else
        line += "'" + request.value + "' is no sound output here (leave " + soundVariable +
                " unset, or set it to none or bell)";
    return line;
}

ToneOutputOpeners windowsOpenersFor(const WindowsSoundRequest& request, const std::string& program,
                                    ToneOutputOpener output, ToneOutputOpener bell,
                                    std::function<void(const std::string&)> report) {
    using Kind = WindowsSoundRequest::Kind;
    const bool named = !request.value.empty();
    switch (request.kind) {
        case Kind::defaultOutput:
            // A default that does not open leaves the bell to a console's operator.
            return {std::move(output), std::move(bell)};
        case Kind::bell:
            return {{}, [=]() -> std::unique_ptr<ToneOutput> {
                        auto opened = bell ? bell() : nullptr;
                        if (!opened && named && report) report(windowsNoSoundLine(program, request));
                        return opened;
                    }};
        case Kind::unknown:
            return {[=]() -> std::unique_ptr<ToneOutput> {
                        if (report) report(windowsNoSoundLine(program, request));
                        return nullptr;
                    },
                    {}};
        case Kind::none: break;
    }
    return {};
}

}  // namespace kel
