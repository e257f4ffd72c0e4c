/*
 * Checks how a program answers --help and --version before it starts, and how the help text is put
 * together. Most cases pass an argument list and two scratch streams to answerInfoOption, then
 * read back what each stream got. A result with a value is the exit code to end with; an empty one
 * leaves the arguments to the program. The help for a real host is compared with text built from
 * that host's own words, so the test holds on each platform.
 */
#include "host/program_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_help.h"

namespace kel {
namespace {

constexpr ProgramInfo info{"flag", "Usage: flag NUMBER\n"};

// A stream over a file of the test's own, removed when the stream is done with. Not
// tmpfile(): under Wine two test processes at once can both pick the same name, and one
// of them gets no stream.
class Scratch {
public:
    // Opened for update, so that one stream can be written and then read back, and in binary, so
    // that line ends stay as written. If the open fails the constructor throws and the destructor
    // doesn't run, so fclose gets no null stream.
    Scratch() {
        static std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("kel-info-" + std::to_string(random()) + "-" + std::to_string(random()));
        file_ = std::fopen(path_.string().c_str(), "w+b");
        if (!file_) throw std::runtime_error("no scratch file at " + path_.string());
    }
    // Closed before it is removed, since Windows may refuse to delete an open file. The error_code
    // form keeps a failed removal from throwing out of a destructor.
    ~Scratch() {
        std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // A copy would close the same stream twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::filesystem::path path_;
    std::FILE* file_;
};

// What a stream got, read back from the start.
std::string contents(std::FILE* file) {
    // Besides going to the start, this is the positioning call that C requires between writing to
    // an update stream and reading from it.
    std::rewind(file);
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

struct Answer {
    std::optional<int> code;
    std::string out, err;
};

Answer answer(const std::vector<std::string>& arguments) {
    Scratch out, err;
    Answer a;
    // Both streams must outlive the reads below; their files go when this function returns.
    a.code = answerInfoOption(arguments, info, out.get(), err.get());
    a.out = contents(out.get());
    a.err = contents(err.get());
    return a;
}

TEST(ProgramInfo, HelpAndVersionAsTheOnlyArgument) {
    Answer help = answer({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, "Usage: flag NUMBER\n");
    EXPECT_EQ(help.err, "");

    Answer version = answer({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "flag (flag-kvt) " KEL_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(ProgramInfo, EveryOtherArgumentIsTheProgramsOwn) {
    // The match is exact: another case, a blank before or after, or a second argument on either
    // side makes it the program's own.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"-5"},
                                               {"-h"},
                                               {"--HELP"},
                                               {" --help"},
                                               {"--help", "42"},
                                               {"42", "--version"},
                                               {"--version "}}) {
        Answer a = answer(arguments);
        EXPECT_FALSE(a.code.has_value()) << testing::PrintToString(arguments);
        EXPECT_EQ(a.out + a.err, "");
    }
}

TEST(ProgramInfo, WordsFilledIntoLines) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string lines;
    };
    // A line may be exactly as wide as the limit: "one two" is 7 characters, so it fits in 7 and
    // is split at 6. Runs of blanks become one, a word longer than the width gets a line to itself
    // uncut, and empty text gives no line at all.
    const Case cases[] = {
        {.text = "", .width = 10, .lines = ""},
        {.text = "one", .width = 10, .lines = "one\n"},
        {.text = "one two three", .width = 7, .lines = "one two\nthree\n"},
        {.text = "one two three", .width = 6, .lines = "one\ntwo\nthree\n"},
        {.text = "  blanks   between  ", .width = 80, .lines = "blanks between\n"},
        {.text = "a longerthanwidth b", .width = 5, .lines = "a\nlongerthanwidth\nb\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapped(c.text, c.width), c.lines) << c.text;
}

// The program's part and the host's: whatever the host says, the usage lines, the
// options and the order of the paragraphs are the same, and no line is wider than 80.
// (Each host's own words: tests/posix, tests/windows.)
TEST(ProgramInfo, HelpOfTheProgramAndTheHost) {
    const ProgramHelp help{
        .name = "flag",
        .operand = "NUMBER",
        .purpose = "Moves a message.",
        .exitStatus = "0 on its own ends",
    };
    const HostHelp host = hostHelp("flag");
    const std::string text = helpText(help);
    // The first paragraph with its blank line, hence the 2 added. Without a blank line, npos + 2
    // wraps round to 1 and the comparison fails on a single character.
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2),
              "Usage: flag NUMBER\n"
              "  or:  flag --help | --version\n" +
                  wrapped("Moves a message. " + host.screen) + "\n");
    EXPECT_NE(text.find("\n\n"
                        "  --help     show this help and exit\n"
                        "  --version  show the version and exit\n"
                        "\n" +
                        wrapped(host.sound) + "Exit status: 0 on its own ends; "),
              std::string::npos);
    // The loop below measures only lines that end in a newline, so a last line without one would
    // escape it.
    EXPECT_EQ(text.back(), '\n');
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);

    Scratch out, err;
    EXPECT_EQ(answerInfoOption({"--help"}, help, out.get(), err.get()), 0);
    EXPECT_EQ(contents(out.get()), text);
    // A new stream, because contents() reads from the start and would return the help text again
    // with the version after it.
    Scratch versionOut;
    EXPECT_EQ(answerInfoOption({"--version"}, help, versionOut.get(), err.get()), 0);
    EXPECT_EQ(contents(versionOut.get()), versionText("flag"));
    EXPECT_FALSE(answerInfoOption({"42"}, help, out.get(), err.get()).has_value());
    // All three calls share err, so this one check covers them together.
    EXPECT_EQ(contents(err.get()), "");
}

TEST(ProgramInfo, AnOutputThatTakesNothingIsAnError) {
    std::FILE* full = std::fopen("/dev/full", "w");
    // The device is Linux's: it opens normally, but writes to it fail for want of space.
    if (!full) GTEST_SKIP() << "no /dev/full";
    Scratch err;
    // So short a text stays in the stream's buffer, so the failure shows only when it is flushed;
    // a result of 1 means that this happened before the call returned.
    EXPECT_EQ(answerInfoOption({"--help"}, info, full, err.get()), 1);
    EXPECT_EQ(contents(err.get()), "flag: write error: No space left on device\n");
    std::fclose(full);
}

}  // namespace
}  // namespace kel
