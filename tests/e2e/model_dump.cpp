// Runs flag or kvt on the in-process test host, in a copy of a site directory, and
// prints what the real terminal should show at a chosen moment, so that an end-to-end
// test can compare a tmux pane with it cell by cell.
//
//   model_dump [options] flag|kvt [ARGUMENT...]
//     --site DIR         copy DIR's contents into the scratch directory first
//     --at keywait|clearing|end|transcript
//                        the screen when waitForKey begins, before a clearing, at the
//                        end; or the plain text that standard output gets when it is not
//                        the terminal (default: end)
//     --index N          which key wait or clearing, from 0; negative counts from the
//                        last (default 0 for keywait, -1 for clearing)
//     --key SECONDS:HEX  a key (hex bytes) at that time of the virtual clock
//     --input-redirected / --output-redirected
//     --shown-on TERM    also what a terminal of that type shows in the environment's
//                        locale and NO_COLOR (see below)
//
// The screen is printed as "cursor ROW COLUMN", then for each row "text ROW " and its
// 80 glyphs (code 0 as a blank), then "attr ROW " and 80 attribute bytes in hex.
// With --shown-on, a line "style monochrome M bold B blink K bright R" (each 0 or 1;
// bright 0 where bright foregrounds are bold with the base colour), then for each row
// "glyph ROW " and the 80 characters the terminal shows (in the locale's charset; the
// line-drawing set's own characters where it draws) and "drawn ROW " and 80 digits, 1
// for a cell drawn through the line-drawing set. The transcript is in the
// locale's charset. The exit code of the run goes on the last line as "exit N".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "flag/flag.h"
#include "host/posix/locale_charset.h"
#include "host/cp437.h"
#include "host/posix/terminal.h"
#include "host/transcript.h"
#include "kvt/kvt.h"
#include "tests/support/run_moment.h"
#include "tests/support/test_host.h"

namespace {

using kel::Screen;

// The transcript as the terminal host writes it when standard output is not a
// terminal: the screen's text before each clearing, when a key wait begins and at the
// end, each time only when it holds something and changed since it was last written;
// bytes for standard output go after it. Trailing blanks are dropped from each row.
class RecordingHost : public kel::test::TestHost {
public:
    std::string transcript;

    void screenUpdated(const Screen& s, kel::ScreenMoment moment) override {
        last = &s;
        if (moment != kel::ScreenMoment::changed) writeScreen();
        TestHost::screenUpdated(s, moment);
    }
    void writeOutput(const std::string& bytes) override {
        writeScreen();
        transcript += bytes;
        TestHost::writeOutput(bytes);
    }
    void finish() override {
        writeScreen();
        TestHost::finish();
    }

private:
    void writeScreen() {
        if (!last) return;
        std::string text = kel::transcriptOf(*last, glyphs.plain);
        if (text.empty() || text == written) return;
        transcript += text;
        written = text;
    }
    kel::GlyphSet glyphs = kel::glyphsFor(kel::localeCharset(), "");
    const Screen* last = nullptr;
    std::string written;
};

void printScreen(const Screen& s) {
    std::printf("cursor %d %d\n", s.row, s.column);
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string text, attrs;
        for (int c = 1; c <= Screen::columns; ++c) {
            const kel::Cell& cell = s.at(r, c);
            text += cell.ch == 0 ? " " : kel::cp437Glyph(cell.ch);
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", cell.attr);
            attrs += hex;
        }
        std::printf("text %d %s\nattr %d %s\n", r, text.c_str(), r, attrs.c_str());
    }
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What a terminal of the style shows of the screen.
void printShown(const Screen& s, const kel::TerminalStyle& style) {
    bool colour = style.caps.colours && !style.monochrome;
    std::printf("style monochrome %d bold %d blink %d bright %d\n", colour ? 0 : 1,
                style.caps.bold ? 1 : 0, style.caps.blink ? 1 : 0,
                style.caps.brightColours ? 1 : 0);
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string glyphs, drawn;
        for (int c = 1; c <= Screen::columns; ++c) {
            std::uint8_t ch = s.at(r, c).ch == 0 ? 32 : s.at(r, c).ch;
            glyphs += style.glyphs.shown[ch];
            drawn += style.glyphs.lineDrawing[ch] ? '1' : '0';
        }
        std::printf("glyph %d %s\ndrawn %d %s\n", r, glyphs.c_str(), r, drawn.c_str());
    }
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "model_dump: %s\n", why);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string site, at = "end", shownOn;
    bool haveIndex = false;
    long index = 0;
    RecordingHost host;
    int i = 1;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("no value for " + option).c_str());
            return argv[++i];
        };
        if (option == "--site") {
            site = value();
        } else if (option == "--at") {
            at = value();
        } else if (option == "--index") {
            index = std::stol(value());
            haveIndex = true;
        } else if (option == "--key") {
            std::string key = value();
            auto colon = key.find(':');
            if (colon == std::string::npos) usage("a key is SECONDS:HEX");
            host.keyAt(std::stod(key.substr(0, colon)), fromHex(key.substr(colon + 1)));
        } else if (option == "--input-redirected") {
            host.inputTerminal = false;
        } else if (option == "--output-redirected") {
            host.outputTerminal = false;
        } else if (option == "--shown-on") {
            shownOn = value();
        } else {
            break;
        }
    }
    if (i >= argc) usage("flag or kvt?");
    std::string program = argv[i++];
    std::vector<std::string> arguments(argv + i, argv + argc);

    if (!site.empty())
        std::filesystem::copy(site, host.dir(), std::filesystem::copy_options::recursive);

    if (program != "flag" && program != "kvt") usage("flag or kvt?");
    // A run that waits for a key no one types stops there; the moments before it are
    // kept.
    std::string exitText = "none";
    try {
        int exitCode = program == "flag" ? host.run(kel::flagProgram, arguments, kel::flagModule)
                                         : host.run(kel::kvtProgram, arguments, kel::kvtModule);
        exitText = std::to_string(exitCode);
    } catch (const std::runtime_error& stopped) {
        if (at == "end" || at == "transcript") {
            std::fprintf(stderr, "model_dump: the run did not end: %s\n", stopped.what());
            return 1;
        }
    }

    if (at == "transcript") {
        std::fwrite(host.transcript.data(), 1, host.transcript.size(), stdout);
        return 0;
    }
    const Screen* shown = &host.screen;
    if (at == "keywait" || at == "clearing") {
        bool keyWait = at == "keywait";
        if (!haveIndex) index = keyWait ? 0 : -1;
        shown = kel::test::screenAt(
            host, keyWait ? kel::test::RunMoment::keyWait : kel::test::RunMoment::clearing, index);
        if (!shown) {
            std::fprintf(stderr, "model_dump: no %s %ld (there are %zu)\n", at.c_str(), index,
                         (keyWait ? host.keyWaits : host.clearings).size());
            return 1;
        }
    } else if (at != "end") {
        usage("--at keywait, clearing, end or transcript");
    }
    printScreen(*shown);
    if (!shownOn.empty()) {
        setenv("TERM", shownOn.c_str(), 1);
        printShown(*shown, kel::terminalStyleFromEnvironment(-1));
    }
    std::printf("exit %s\n", exitText.c_str());
    return 0;
}
