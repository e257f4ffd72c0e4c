#include "host/host_help.h"

#include <gtest/gtest.h>

#include "host/program_info.h"

namespace kel {
namespace {

// The help on Linux: the terminal, the ALSA device, the terminal's bell or the PC
// speaker's tone device, the signals and the manual page.
TEST(HostHelp, TheLinuxHelp) {
    const ProgramHelp help{
        .name = "kvt",
        .operand = "FILENAME",
        .purpose = "Writes a transfer file.",
        .exitStatus = "0 on its own ends; 255 after the failure report",
    };
    EXPECT_EQ(helpText(help),
              "Usage: kvt FILENAME\n"
              "  or:  kvt --help | --version\n"
              "Writes a transfer file. Needs a terminal of 80x25 for the whole screen.\n"
              "\n"
              "  --help     show this help and exit\n"
              "  --version  show the version and exit\n"
              "\n"
              "FLAG_KVT_SOUND says where the tones go: unset, ALSA's default device, or the\n"
              "terminal's bell in an ssh session or when that device does not open; \"none\" for\n"
              "silence; \"bell\" for the terminal's bell; a path for the PC speaker's input-event\n"
              "device; any other value names an ALSA device.\n"
              "Exit status: 0 on its own ends; 255 after the failure report; 128+N when ended\n"
              "by signal N. See kvt(1).\n");
}

}  // namespace
}  // namespace kel
