#include "host/posix/command_line.h"

#include <gtest/gtest.h>

namespace kel {
namespace {

TEST(CommandLine, ArgumentsAreDecodedFromTheLocalesCharsetIntoCodePage437) {
    struct Case {
        const char* charset;
        std::string typed;
        std::string codes;
    };
    const Case cases[] = {
        {"UTF-8", "42", "42"},
        {"UTF-8", "&ke42", "&ke42"},
        {"UTF-8", "42\xC3\x84", "42\x8E"},            // Ä
        {"UTF-8", "\xC3\xA9t\xC3\xA9", "\x82t\x82"},  // été
        {"UTF-8", "\xE2\x95\x90", "\xCD"},            // a double line, code 205
        {"UTF-8", "42\xE2\x82\xAC", "42?"},           // the euro sign: code page 437 lacks it
        {"UTF-8", "42\xF0\x9F\x98\x80", "42?"},       // so does an emoji
        {"UTF-8", "42\xFF", "42\xFF"},                // no character: the byte
        {"UTF-8", "42\xC3", "42\xC3"},                // half a character: the byte
        {"ISO-8859-1", "42\xC4", "42\x8E"},           // Ä
        {"ISO-8859-1", "\xE9t\xE9", "\x82t\x82"},     // été
        {"ISO-8859-1", "42\xB4", "42?"},              // the acute accent alone
        {"ANSI_X3.4-1968", "42\xC4", "42\xC4"},       // no such character: the byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argumentsInCp437({c.typed}, c.charset), std::vector<std::string>{c.codes})
            << c.charset << " " << c.typed;
    }
    // Each argument on its own, the ASCII ones as they are.
    EXPECT_EQ(argumentsInCp437({"42", "\xC3\x84", "x"}, "UTF-8"),
              (std::vector<std::string>{"42", "\x8E", "x"}));
    EXPECT_EQ(argumentsInCp437({}, "UTF-8"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kel
