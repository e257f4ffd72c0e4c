// The message source: the message files it leaves in the exchange directory.
#include <gtest/gtest.h>

#include "tests/support/scratch_site.h"
#include "tools/kelmor_send.h"

namespace kel::tools {
namespace {

using test::scratch::InDirectory;
using test::scratch::readBytes;
using test::scratch::ScratchDir;
using test::scratch::ToolRun;
using test::scratch::writeBytes;

// Runs the tool with args, which hold no program name. The tests judge the exit status and the
// text on standard output and standard error.
ToolRun send(const std::vector<std::string>& args) {
    return test::scratch::runTool(runKelmorSend, args);
}

TEST(ToolsKelmorSend, GeneratesMessagesLineByLine) {
    ScratchDir site;
    // The three list entries make three messages. The entry "-" leaves out the precedence line of
    // message 3, while the message still counts in the numbering of the text lines. With two blank
    // lines, the first is empty and the second holds two spaces.
    const ToolRun run = send({"--exchange", site.path(), "42", "--precedences", "PP,ZZ,-",
                              "--blank-lines", "2", "--text-lines", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, site / "M42.M$" + ": 3 messages generated\n");
    EXPECT_EQ(readBytes(site / "M42.M$"),
              "HEADER 1\r\n"
              "DE STATION\r\nPP 001\r\n\r\n  \r\nTEXT 1 OF MESSAGE 1\r\nNNNN\r\n"
              "DE STATION NR 2\r\nZZ 002\r\n\r\n  \r\nTEXT 1 OF MESSAGE 2\r\nNNNN\r\n"
              "DE STATION\r\n\r\n  \r\nTEXT 1 OF MESSAGE 3\r\nNNNN\r\n");
    EXPECT_EQ(site.names(), std::vector<std::string>{"M42.M$"});  // no temporary file left
}

// The lines of a file whose every line ends with CR LF; a failure otherwise.
std::vector<std::string> crlfLines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < file.size();) {
        const auto end = file.find("\r\n", pos);
        // ADD_FAILURE does not leave the function, so the break is needed: with end at npos, end +
        // 2 would wrap round to 1 and the loop would read on from there.
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF: " << file.substr(pos);
            break;
        }
        lines.push_back(file.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Joins the lines that keep accepts, so that one string shows both their content and their order:
// "PP 001", "TEXT", "RR 002" give "PP 001|RR 002". As keep is a plain function pointer, the
// lambdas passed in must capture nothing.
std::string joined(const std::vector<std::string>& lines, bool (*keep)(const std::string&)) {
    std::string result;
    for (const auto& line : lines)
        if (keep(line)) result += (result.empty() ? "" : "|") + line;
    return result;
}

TEST(ToolsKelmorSend, PrecedenceLinesCountsAndNrChoices) {
    // Without options there is one RR message. A single letter is upper-cased and padded to two
    // columns, "ZZ:2" stands for two messages, and a list shorter than --messages starts again
    // from its beginning, so PP,RR for three gives PP, RR, PP. Unless --nr says otherwise, the
    // even messages carry an NR.
    const struct {
        std::vector<std::string> options;
        std::string precedenceLines;  // in order, joined by "|"
        std::string deLines;
    } cases[] = {
        {{}, "RR 001", "DE STATION"},
        {{"--precedences", "z,o,p,r"},
         "Z  001|O  002|P  003|R  004",
         "DE STATION|DE STATION NR 2|DE STATION|DE STATION NR 4"},
        {{"--precedences", "ZZ:2,OO:1", "--nr", "none"},
         "ZZ 001|ZZ 002|OO 003",
         "DE STATION|DE STATION|DE STATION"},
        {{"--precedences", "PP", "--messages", "3", "--nr", "all"},
         "PP 001|PP 002|PP 003",
         "DE STATION NR 1|DE STATION NR 2|DE STATION NR 3"},
        {{"--precedences", "PP,RR", "--messages", "3", "--nr", "1,3"},
         "PP 001|RR 002|PP 003",
         "DE STATION NR 1|DE STATION|DE STATION NR 3"},
        {{"--messages", "0", "--preamble", "2"}, "", ""},  // a file without a DE line
    };
    for (const auto& c : cases) {
        ScratchDir site;
        std::vector<std::string> args = {"--exchange", site.path(), "7"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = send(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto lines = crlfLines(readBytes(site / "M7.M$"));
        // The fourth character is the first digit of the number both in "PP 001" and in the padded
        // "Z  001". The length is tested first, so that l[3] exists.
        const auto isPrecedence = [](const std::string& l) {
            return l.size() == 6 && l[3] >= '0' && l[3] <= '9';
        };
        const auto isDe = [](const std::string& l) { return l.rfind("DE ", 0) == 0; };
        EXPECT_EQ(joined(lines, isPrecedence), c.precedenceLines) << c.options.size();
        EXPECT_EQ(joined(lines, isDe), c.deLines);
    }
}

TEST(ToolsKelmorSend, CopiesAFileWithCrLfLineEnds) {
    using namespace std::string_literals;
    // CR LF, a lone LF and a lone CR each end one line and are written as CR LF. The s suffix
    // keeps the bytes after the NUL, which would otherwise end the string. The literal is split
    // after \x1a because B is a hex digit and would be read as part of the escape.
    const struct {
        std::string source;
        std::string written;
    } cases[] = {
        {"HEADER\nDE STATION\nPP 123\n\nNNNN\n", "HEADER\r\nDE STATION\r\nPP 123\r\n\r\nNNNN\r\n"},
        {"A\r\nB", "A\r\nB\r\n"},  // the last line gets its line end
        {"A\rB\r\n\r\n", "A\r\nB\r\n\r\n"},
        {"", ""},
        {"A\0\x1a"
         "B\n"s,
         "A\0\x1a"
         "B\r\n"s},  // other bytes as they are
    };
    for (const auto& c : cases) {
        ScratchDir site;
        writeBytes(site / "source.txt", c.source);
        const ToolRun run = send({"--exchange", site.path(), "--from", site / "source.txt", "5"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readBytes(site / "M5.M$"), c.written);
    }
}

TEST(ToolsKelmorSend, NameAsTypedAndAnExistingFileKept) {
    ScratchDir site;
    // The number is used as text, not as a value: 007 keeps its zeros, and the letters of 42abc
    // are upper-cased for the file name.
    ASSERT_EQ(send({"--exchange", site.path(), "007"}).status, 0);
    ASSERT_EQ(send({"--exchange", site.path(), "42abc"}).status, 0);
    ASSERT_EQ(send({"--exchange", site.path(), "--", "-5"}).status, 0);
    EXPECT_EQ(send({"--exchange", site.path(), "-6"}).status,
              0);  // a dash and a digit is no option
    EXPECT_EQ(site.names(), (std::vector<std::string>{"M-5.M$", "M-6.M$", "M007.M$", "M42ABC.M$"}));

    writeBytes(site / "M9.M$", "OLD\r\n");
    // Refusing to overwrite is a failure of the run, status 1, not a mistake in the arguments,
    // status 2. The old content must survive, and the message has to name the option that allows
    // replacing it.
    const ToolRun refused = send({"--exchange", site.path(), "9"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(site / "M9.M$"), "OLD\r\n");
    EXPECT_EQ(send({"--exchange", site.path(), "--force", "9"}).status, 0);
    EXPECT_EQ(readBytes(site / "M9.M$").substr(0, 8), "HEADER 1");
}

TEST(ToolsKelmorSend, TheExchangeDirectoryFromFlgPrm) {
    ScratchDir site;
    std::filesystem::create_directories(site / "KELMOR/EXCH");
    // The third entry names the exchange directory. Its drive letter is dropped, the backslash
    // separates directories, and case is ignored, so C:kelmor\exch leads to KELMOR/EXCH below the
    // working directory.
    writeBytes(site / "flg.prm", "C:\\TRENDAL\r\nC:KELMOR\\TFC\r\nC:kelmor\\exch\r\n");
    InDirectory inSite(site.path());
    const ToolRun run = send({"42"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(test::scratch::exists(site / "KELMOR/EXCH/M42.M$"));
}

TEST(ToolsKelmorSend, ErrorsAndUsage) {
    ScratchDir site;
    // Status 2 marks arguments that cannot be used, or no exchange directory to work with; status
    // 1 marks a usable request whose file could not be opened or created.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {.args = {"--exchange", site.path()}, .status = 2, .says = "exactly one message NUMBER"},
        {.args = {"--exchange", site.path(), "1", "2"},
         .status = 2,
         .says = "exactly one message NUMBER"},
        {.args = {"--exchange", site.path(), "a/b"}, .status = 2, .says = "plain name part"},
        {.args = {"--exchange", site.path(), "1", "--precedences", "XX"},
         .status = 2,
         .says = "unknown precedence 'XX'"},
        {.args = {"--exchange", site.path(), "1", "--precedences", "ZZ:x"},
         .status = 2,
         .says = "bad count"},
        {.args = {"--exchange", site.path(), "1", "--messages", "-3"},
         .status = 2,
         .says = "takes a count"},
        {.args = {"--exchange", site.path(), "1", "--nr", "0"}, .status = 2, .says = "--nr takes"},
        {.args = {"--exchange", site.path(), "1", "--from", "x", "--messages", "2"},
         .status = 2,
         .says = "do not go together"},
        {.args = {"--exchange", site.path(), "1", "--colour"},
         .status = 2,
         .says = "unknown option --colour"},
        {.args = {"--exchange"}, .status = 2, .says = "needs a value"},
        {.args = {"1"}, .status = 2, .says = "no --exchange given and no FLG.PRM"},
        {.args = {"--exchange", site / "missing", "1"},
         .status = 1,
         .says = "cannot create a file in"},
        {.args = {"--exchange", site.path(), "--from", site / "missing", "1"},
         .status = 1,
         .says = "cannot open"},
    };
    // The case with only a number must fail for want of a parameter file, so the working directory
    // has to be one that holds none.
    InDirectory inSite(site.path());  // no FLG.PRM here
    for (const auto& c : cases) {
        const ToolRun run = send(c.args);
        EXPECT_EQ(run.status, c.status) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Checked once after the loop: no failed run may leave a file behind, not even one that failed
    // on reading its source.
    EXPECT_TRUE(site.names().empty());

    const ToolRun help = send({"--help"});
    EXPECT_EQ(help.status, 0);
    // With position 0, rfind looks at the start of the text only, so this is a test for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: kelmor-send", 0), 0u);
}

}  // namespace
}  // namespace kel::tools
