/*
 * Turns one command line into one message file. The NUMBER is checked first, then the whole
 * contents are built in memory, either copied from --from with new line ends or generated from the
 * options, and only then is the exchange directory looked up and the file written. A Message
 * carries the bytes and their summary from the building step to the writing step. A step that
 * fails puts its reason on err and ends the run, so nothing reaches the exchange directory before
 * the final write.
 */
#include "tools/kelmor_send.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "host/files.h"
#include "tools/site.h"
#include "tools/tool_args.h"

namespace kel::tools {

namespace {

constexpr const char* program = "kelmor-send";

constexpr const char* usage =
    "Usage: kelmor-send [options] NUMBER\n"
    "Plays the KELMOR message system: writes the message file M<NUMBER>.M$ into the\n"
    "exchange directory, complete or not at all. Every line ends with CR LF.\n"
    "\n"
    "  --exchange DIR      the exchange directory (default: the third entry of FLG.PRM\n"
    "                      in the current directory)\n"
    "  --from FILE         copy the lines of FILE (\"-\": standard input); LF, CR LF and\n"
    "                      CR line ends all become CR LF\n"
    "  --force             replace an existing message file\n"
    "\n"
    "A generated file (without --from) holds preamble lines, then for each message a\n"
    "DE line, a precedence line, blank lines, text lines and the end line NNNN:\n"
    "  --precedences LIST  one precedence line per message, in order: ZZ, Z, OO, O, PP,\n"
    "                      P, RR or R, or - for none; PAIR:N for N messages in a row,\n"
    "                      e.g. PP,ZZ or ZZ:2,RR:3 (default RR)\n"
    "  --messages N        the number of messages (default: as many as LIST gives; a\n"
    "                      shorter LIST repeats); 0 gives a file without a DE line\n"
    "  --nr WHICH          the DE lines that hold \" NR \": none, all, alternate (every\n"
    "                      second message, the default) or message numbers like 1,3\n"
    "  --blank-lines N     blank lines after the precedence line, alternately empty and\n"
    "                      blanks only (default 1)\n"
    "  --text-lines N      text lines in each message (default 1)\n"
    "  --preamble N        lines before the first DE line (default 1)\n"
    "\n"
    "NUMBER is used as typed (letters upper-cased), e.g. 42 gives M42.M$ and 007 M007.M$;\n"
    "put -- before a NUMBER that begins with a dash.\n"
    "Exit status: 0 written, 1 not written (the reason on standard error), 2 usage error.\n";

// Bounds the total that --precedences and --messages may ask for, and also a single PAIR:N count
// and a message number in --nr.
constexpr std::int64_t maxMessages = 1000000;
// Applies to --blank-lines, --text-lines and --preamble separately. The first two are counts for
// each message, so the file's size grows with their sum times the number of messages.
constexpr std::int64_t maxLinesEach = 10000;

// What generate() works from. When messages is above 0, precedences must hold at least one entry,
// because generate() takes the message index modulo its size.
struct Generation {
    std::vector<std::string> precedences;  // one pair a message; empty for none
    // Follows the length of precedences unless --messages sets it.
    std::int64_t messages = 0;
    // Consulted only when nr is listed; numbers beyond the last message have no effect.
    std::set<std::int64_t> withNr;  // message numbers from 1
    enum class Nr { none, all, alternate, listed } nr = Nr::alternate;
    std::int64_t blankLines = 1;
    std::int64_t textLines = 1;
    std::int64_t preamble = 1;
};

// Keeps empty items, so that the callers can refuse them: "ZZ,,RR" gives three items, the second
// one empty. An empty text gives no items at all.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) items.push_back(item);
    // getline reports no item after a final comma, so "1,3," would pass as "1,3" without this
    // extra empty item.
    if (!text.empty() && text.back() == ',') items.emplace_back();
    return items;
}

// Appends one entry a message to pairs: "ZZ:2,RR:3" gives ZZ, ZZ, RR, RR, RR. On failure pairs may
// already hold the items before the bad one, so the caller must not use it.
bool parsePrecedences(const std::string& text, std::vector<std::string>& pairs,
                      std::string& error) {
    for (std::string item : splitCommas(text)) {
        std::int64_t count = 1;
        if (const auto colon = item.find(':'); colon != std::string::npos) {
            const auto n = parseCount(item.substr(colon + 1), maxMessages);
            if (!n) {
                error = "bad count in --precedences item '" + item + "'";
                return false;
            }
            count = *n;
            // Cuts the count off, so that only the pair itself is upper-cased and looked up below.
            item.resize(colon);
        }
        for (char& c : item)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        static const std::set<std::string> known = {"ZZ", "Z",  "OO", "O", "PP",
                                                    "P",  "RR", "R",  "-"};
        // An empty item, as in "ZZ,,RR", is not in the set and is refused here too.
        if (!known.count(item)) {
            error = "unknown precedence '" + item + "' (use ZZ, Z, OO, O, PP, P, RR, R or -)";
            return false;
        }
        // Tested before the insert, so that pairs never grows past the limit: for
        // ZZ:600000,RR:600000 the second item would make 1200000 and is refused.
        if (static_cast<std::int64_t>(pairs.size()) + count > maxMessages) {
            error = "too many messages";
            return false;
        }
        // A dash is stored as an empty string, which generate() takes as "write no precedence
        // line". The entry still counts as a message.
        pairs.insert(pairs.end(), static_cast<std::size_t>(count),
                     item == "-" ? std::string() : item);
    }
    return true;
}

// The three words must match exactly, in lower case; any other text is read as a list of message
// numbers, so "1,3" puts 1 and 3 into withNr.
bool parseNr(const std::string& text, Generation& g, std::string& error) {
    if (text == "none")
        g.nr = Generation::Nr::none;
    else if (text == "all")
        g.nr = Generation::Nr::all;
    else if (text == "alternate")
        g.nr = Generation::Nr::alternate;
    else {
        g.nr = Generation::Nr::listed;
        for (const std::string& item : splitCommas(text)) {
            const auto n = parseCount(item, maxMessages);
            // Messages are numbered from 1, so a 0 could never match one and is refused like a
            // malformed number.
            if (!n || *n == 0) {
                error =
                    "--nr takes none, all, alternate or message numbers from 1, not '" + text + "'";
                return false;
            }
            g.withNr.insert(*n);
        }
    }
    return true;
}

// The message number counts from 1, so alternate picks 2, 4, 6 and so on, and the first message
// goes without " NR ".
bool holdsNr(const Generation& g, std::int64_t message) {
    switch (g.nr) {
        case Generation::Nr::none: return false;
        case Generation::Nr::all: return true;
        case Generation::Nr::alternate: return message % 2 == 0;
        case Generation::Nr::listed: return g.withNr.count(message) != 0;
    }
    // The switch covers each enumerator; this return only gives the function a value on the path
    // after it.
    return false;
}

// Pads with zeros, so 7 gives "007". The caller keeps n between 1 and 999, which fits the buffer
// with room to spare.
std::string threeDigits(std::int64_t n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(n));
    return buffer;
}

// Builds the file as one string. A one-letter pair is padded to two columns, so in message 1 Z
// gives "Z  001" and ZZ gives "ZZ 001". The number after it runs from 1 to 999 and starts again:
// message 999 gets 999 and message 1000 gets 001.
std::string generate(const Generation& g) {
    std::string file;
    const auto line = [&file](const std::string& text) { file += text + "\r\n"; };
    for (std::int64_t k = 1; k <= g.preamble; ++k) line("HEADER " + std::to_string(k));
    for (std::int64_t m = 1; m <= g.messages; ++m) {
        line(holdsNr(g, m) ? "DE STATION NR " + std::to_string(m) : "DE STATION");
        // A list shorter than the number of messages starts over: PP,ZZ with five messages gives
        // PP, ZZ, PP, ZZ, PP. With no messages the loop body never runs, so an empty list does no
        // harm then.
        const std::string& pair = g.precedences[static_cast<std::size_t>(
            (m - 1) % static_cast<std::int64_t>(g.precedences.size()))];
        // The pair in columns 1 and 2, a blank, then a number that is never zero.
        if (!pair.empty())
            line((pair.size() == 1 ? pair + " " : pair) + " " + threeDigits((m - 1) % 999 + 1));
        // Odd lines are empty and even ones hold two blanks, so three lines are empty, blanks,
        // empty.
        for (std::int64_t b = 1; b <= g.blankLines; ++b) line(b % 2 == 1 ? "" : "  ");
        for (std::int64_t t = 1; t <= g.textLines; ++t)
            line("TEXT " + std::to_string(t) + " OF MESSAGE " + std::to_string(m));
        line("NNNN");
    }
    return file;
}

// Every line of the source with CR LF as its line end.
std::string withDosLineEnds(const std::string& source, std::int64_t& lines) {
    std::string file;
    lines = 0;
    std::size_t pos = 0;
    // The loop ends as soon as the source is used up, so a final line end adds no empty line after
    // it: "a" LF is one line, and an empty source gives an empty file with 0 lines.
    while (pos < source.size()) {
        const auto end = source.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            // The last line had no line end in the source; it gets its CR LF below like the
            // others.
            file.append(source, pos, std::string::npos);
            pos = source.size();
        } else {
            file.append(source, pos, end - pos);
            // Skips two bytes for CR LF and one for a lone CR or LF. In "a" CR LF LF "b" pos goes
            // from 0 to 3, then to 4, which gives the lines "a", empty and "b".
            pos =
                end +
                (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n' ? 2 : 1);
        }
        file += "\r\n";
        ++lines;
    }
    return file;
}

// Refuses slashes and backslashes, so that the number cannot lead out of the exchange directory,
// and control bytes. Taking each char as unsigned lets bytes from 80h up pass; as negative values
// they would fall under the 0x20 test.
bool validNumber(const std::string& number) {
    if (number.empty()) return false;
    for (unsigned char c : number)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

// The number as the file name takes it (letters upper-cased); nullopt, after a usage
// error on err, when there is not exactly one fit to be a name part.
std::optional<std::string> messageNumber(const ParsedArgs& parsed, std::ostream& err) {
    if (parsed.positional.size() != 1) {
        usageError(err, program, "give exactly one message NUMBER");
        return std::nullopt;
    }
    std::string number = parsed.positional[0];
    if (!validNumber(number)) {
        usageError(err, program,
                   "NUMBER must be a plain name part, not '" + printable(number) + "'");
        return std::nullopt;
    }
    for (char& c : number)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return number;
}

// A message file's bytes, and what they are for the line that reports the file.
struct Message {
    std::string contents;
    // Follows the path on the success line, as in "3 messages generated".
    std::string summary;
};

// The lines of --from with CR LF line ends. The exit status of a refusal (its reason on
// err), else 0.
int copiedMessage(const ParsedArgs& parsed, Message& message, std::ostream& err) {
    // These options only shape a generated file. They are refused before the source is opened, so
    // a usage error consumes nothing from standard input.
    for (const char* option :
         {"precedences", "messages", "nr", "blank-lines", "text-lines", "preamble"})
        if (parsed.has(option))
            return usageError(err, program,
                              std::string("--from and --") + option + " do not go together");
    const std::string from = parsed.value("from");
    std::string source;
    if (from == "-") {
        // Stream buffer iterators take the bytes as they are; reading with >> would skip blanks
        // and line ends.
        source.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (FileRefusal refusal; !readWholeFile(from, source, refusal)) {
        err << program << ": " << refusal.text() << "\n";
        return 1;
    }
    std::int64_t lines = 0;
    message.contents = withDosLineEnds(source, lines);
    message.summary = std::to_string(lines) + (lines == 1 ? " line" : " lines") + " copied from " +
                      (from == "-" ? std::string("standard input") : from);
    return 0;
}

// Messages generated as the options ask. The exit status of a usage error (on err),
// else 0.
int generatedMessage(const ParsedArgs& parsed, Message& message, std::ostream& err) {
    std::string error;
    Generation g;
    if (!parsePrecedences(parsed.has("precedences") ? parsed.value("precedences") : "RR",
                          g.precedences, error))
        return usageError(err, program, error);
    // Set before the options are read, so that --messages can override it: PP,ZZ alone makes two
    // messages, and with --messages 5 it makes five.
    g.messages = static_cast<std::int64_t>(g.precedences.size());
    // Ties each count option to the field it sets. A field keeps its default when its option is
    // absent.
    const std::pair<const char*, std::int64_t*> counts[] = {{"messages", &g.messages},
                                                            {"blank-lines", &g.blankLines},
                                                            {"text-lines", &g.textLines},
                                                            {"preamble", &g.preamble}};
    for (const auto& [name, target] : counts) {
        if (!parsed.has(name)) continue;
        // name is a char pointer, so one side is made a std::string to compare the text and not
        // the addresses.
        const auto n = parseCount(parsed.value(name),
                                  name == std::string("messages") ? maxMessages : maxLinesEach);
        if (!n)
            return usageError(
                err, program,
                std::string("--") + name + " takes a count, not '" + parsed.value(name) + "'");
        *target = *n;
    }
    // Items such as ZZ:0 add no entry, so the list can be empty while --messages asks for some.
    // generate() would then divide by zero.
    if (g.messages > 0 && g.precedences.empty())
        return usageError(err, program, "--precedences names no precedence for the messages");
    if (parsed.has("nr") && !parseNr(parsed.value("nr"), g, error))
        return usageError(err, program, error);
    message.contents = generate(g);
    message.summary =
        std::to_string(g.messages) + (g.messages == 1 ? " message" : " messages") + " generated";
    return 0;
}

// The exchange directory: as given, else the third entry of FLG.PRM in the current
// directory. The exit status when there is none (the reason on err), else 0.
int exchangeDirectoryOf(const ParsedArgs& parsed, std::string& exchange, std::ostream& err) {
    // A given --exchange wins without FLG.PRM being looked at, so the tool also runs where there
    // is none.
    if (parsed.has("exchange")) {
        exchange = parsed.value("exchange");
        return 0;
    }
    // A missing FLG.PRM counts as a usage error, since --exchange would have helped; one that is
    // there but cannot be read gives status 1 below.
    if (!currentParameterFile())
        return usageError(err, program,
                          "no --exchange given and no FLG.PRM in the current directory");
    std::string error;
    const auto site = readParameterFile(error);
    if (!site) {
        err << program << ": " << error << "\n";
        return 1;
    }
    exchange = site->exchangeDirectory;
    return 0;
}

// M<number>.M$ in the exchange directory, complete or not at all.
int writeMessageFile(const std::string& exchange, const std::string& number, const Message& message,
                     bool force, std::ostream& out, std::ostream& err) {
    // Adds a slash only where one is needed: "/x" and "/x/" both give /x/M42.M$ for 42. An empty
    // directory gives a name relative to the current one.
    const std::string path =
        exchange + (exchange.empty() || exchange.back() == '/' ? "" : "/") + "M" + number + ".M$";
    if (FileRefusal refusal; !writeWholeFile(path, message.contents,
                                             {.mode = std::nullopt, .replace = force}, refusal)) {
        // The hint about --force appears only when the name was already taken, as that is the one
        // refusal the option can lift.
        err << program << ": " << refusal.text()
            << (refusal.error == EEXIST ? " (--force replaces it)" : "") << "\n";
        return 1;
    }
    out << printable(path) << ": " << message.summary << "\n";
    return 0;
}

}  // namespace

int runKelmorSend(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int exitStatus = 0;
    const auto parsed = readOptions(args,
                                    {{"exchange", true},
                                     {"from", true},
                                     {"force", false},
                                     {"precedences", true},
                                     {"messages", true},
                                     {"nr", true},
                                     {"blank-lines", true},
                                     {"text-lines", true},
                                     {"preamble", true}},
                                    program, usage, out, err, exitStatus);
    // readOptions has already written its output and set the status to return.
    if (!parsed) return exitStatus;
    const auto number = messageNumber(*parsed, err);
    if (!number) return 2;
    Message message;
    const int made = parsed->has("from") ? copiedMessage(*parsed, message, err)
                                         : generatedMessage(*parsed, message, err);
    if (made != 0) return made;
    std::string exchange;
    if (const int status = exchangeDirectoryOf(*parsed, exchange, err); status != 0) return status;
    return writeMessageFile(exchange, *number, message, parsed->has("force"), out, err);
}

}  // namespace kel::tools
