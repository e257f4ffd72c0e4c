#include "host/host_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/program_info.h"

namespace kel {
namespace {

// The help on Windows speaks of what the Windows host reads and does: the console
// window, the default audio output, none or the console's bell, Ctrl-C and the closed window, the README
// beside the programs; never of ALSA, a tone device, signals or a manual page.
TEST(HostHelp, TheWindowsHelpSpeaksOfWindowsOnly) {
    std::string text = helpText({
        .name = "flag",
        .operand = "NUMBER",
        .purpose = "Moves a message.",
        .exitStatus = "0 on its own ends",
    });
    std::replace(text.begin(), text.end(), '\n', ' ');  // words wrapped onto the next line
    for (const char* words : {"ALSA", "input-event", "/dev/", "signal", "(1)", "terminal"})
        EXPECT_EQ(text.find(words), std::string::npos) << words << " in\n" << text;
    for (const char* words : {"console window of 80x25", "FLAG_KVT_SOUND", "\"none\"",
                              "default audio output", "\"bell\" for the console's bell", "130 when stopped by Ctrl-C",
                              "129 when its console window was closed", "See README.txt."})
        EXPECT_NE(text.find(words), std::string::npos) << words << " not in\n" << text;
}

}  // namespace
}  // namespace kel
