#include "host/program_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kel {
namespace {

constexpr ProgramInfo info{"flag", "Usage: flag NUMBER\n"};

// What a stream got, read back from the start.
std::string contents(std::FILE* file) {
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
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer a;
    a.code = answerInfoOption(arguments, info, out, err);
    a.out = contents(out);
    a.err = contents(err);
    std::fclose(out);
    std::fclose(err);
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

TEST(ProgramInfo, AnOutputThatTakesNothingIsAnError) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(answerInfoOption({"--help"}, info, full, err), 1);
    EXPECT_EQ(contents(err), "flag: write error: No space left on device\n");
    std::fclose(full);
    std::fclose(err);
}

}  // namespace
}  // namespace kel
