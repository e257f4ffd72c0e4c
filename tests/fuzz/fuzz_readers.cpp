// readLine, readField and atEnd over arbitrary bytes, read through channels of small
// blocks, against the plain reference reading of the same bytes.
//
// Input: one control byte, then the file. The control byte chooses the block size (1 to
// 7, or 16 to 251 so that runs are also scanned many bytes at a time), the reading (lines,
// fields, or a mixture of all three operations), whether the channel takes the plain
// lines it can straight from its block (takeLines, refusing one now and then, so that
// readLine goes on where it stopped) and, now and then (control byte 255), a run of 32760
// letters in front of the file so that the text limit is reached.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/textfile.h"
#include "tests/fuzz/reference.h"
#include "tests/support/test_host.h"

namespace kel::fuzz {
namespace {

enum class Op { atEnd, line, field };

// The operations to run: in the plain readings an end test before every read; in the
// mixture a sequence drawn from the control byte.
std::vector<Op> operations(int reading, std::uint8_t control, std::size_t size) {
    std::vector<Op> ops;
    std::uint32_t state = 0x9E3779B9u ^ control;
    for (std::size_t k = 0; k < 2 * size + 8; ++k) {
        if (reading == 0) {
            ops.push_back(k % 2 == 0 ? Op::atEnd : Op::line);
        } else if (reading == 1) {
            ops.push_back(k % 2 == 0 ? Op::atEnd : Op::field);
        } else {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            ops.push_back(static_cast<Op>(state % 3));
        }
    }
    return ops;
}

// Runs the operations on a reader and writes down what each gave, up to the first read
// that fails. In the plain readings, once the end test says yes, one more read is made:
// it must fail.
template <class Reader>
std::vector<std::string> drive(Reader& reader, const std::vector<Op>& ops, bool plain) {
    std::vector<std::string> events;
    for (std::size_t k = 0; k < ops.size(); ++k) {
        if constexpr (requires { reader.takeAhead(ops, k, events); }) {
            if (reader.takeAhead(ops, k, events)) {
                --k;  // the loop's step
                continue;
            }
        }
        Read read;
        switch (ops[k]) {
            case Op::atEnd: {
                bool end = reader.atEnd();
                events.push_back(end ? "end" : "more");
                if (end && plain) {
                    read = ops[k + 1] == Op::line ? reader.readLine() : reader.readField();
                    events.push_back("after end: " + std::to_string(read.failure));
                    return events;
                }
                continue;
            }
            case Op::line: read = reader.readLine(); break;
            case Op::field: read = reader.readField(); break;
        }
        if (read.failure) {
            events.push_back("failure " + std::to_string(read.failure));
            return events;
        }
        events.push_back((ops[k] == Op::line ? "line " : "field ") + visible(read.text));
    }
    return events;
}

// The channel readers behind the same face as the reference.
struct ChannelReader {
    bool takes = false;
    std::uint32_t state = 0x2545F491u;

    // Lines taken straight from the block stand for the operations they answer: a line
    // read, or an end test and the line read after it (a line that follows means the
    // file has not ended). Moves k past them; false when none was taken.
    bool takeAhead(const std::vector<Op>& ops, std::size_t& k, std::vector<std::string>& events) {
        if (!takes) return false;
        const std::size_t before = k;
        auto visit = [&](std::string_view line) {
            if (k >= ops.size()) return false;
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            if (state % 4 == 0) return false;
            if (ops[k] == Op::line) {
                k += 1;
            } else if (ops[k] == Op::atEnd && k + 1 < ops.size() && ops[k + 1] == Op::line) {
                events.push_back("more");
                k += 2;
            } else {
                return false;
            }
            events.push_back("line " + visible(std::string(line)));
            return true;
        };
        kel::takeLines(1, visit);
        return k != before;
    }

    bool atEnd() { return kel::atEnd(1); }
    Read readLine() { return attempt([] { return kel::readLine(1); }); }
    Read readField() { return attempt([] { return kel::readField(1); }); }
    template <class F>
    Read attempt(F f) {
        try {
            return {f(), 0};
        } catch (const Failure& failure) {
            return {"", failure.number};
        }
    }
};

struct Run {
    const std::vector<Op>* ops;
    bool plain;
    bool takes;
    std::vector<std::string> events;
    std::int64_t length = -1;
};
Run* current = nullptr;

}  // namespace
}  // namespace kel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kel::fuzz;
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::size_t block = control < 168 ? control % 7 + 1 : 16 + control % 48 * 5;
    const int reading = (control / 7) % 3;
    Bytes file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (control == 255) {  // now and then: lines and fields near the limit
        file = std::string(32760, 'A') + file;
        block = 509;
    }
    const std::vector<Op> ops = operations(reading, control, file.size());

    ReferenceReader reference(file);
    std::vector<std::string> expected = drive(reference, ops, reading != 2);

    kel::test::TestHost host;
    host.block = block;
    host.inputTerminal = false;
    host.outputTerminal = false;
    host.writeFile("IN", file);
    Run run{&ops, reading != 2, (control / 21) % 2 == 1, {}};
    current = &run;
    int code = host.run([] {
        kel::openFile("IN", 1, kel::OpenMode::read);
        current->length = kel::fileLength(1);
        ChannelReader reader;
        reader.takes = current->takes;
        current->events = drive(reader, *current->ops, current->plain);
    }, {}, "FUZZ");
    current = nullptr;

    if (code != 0) violated("the reading ends normally", host.output, file);
    if (run.length != static_cast<std::int64_t>(file.size()))
        violated("fileLength counts every byte", std::to_string(run.length), file);
    if (run.events != expected) {
        std::string detail;
        for (std::size_t k = 0; k < std::max(run.events.size(), expected.size()); ++k) {
            std::string got = k < run.events.size() ? run.events[k] : "(none)";
            std::string want = k < expected.size() ? expected[k] : "(none)";
            if (got != want) {
                detail = "operation " + std::to_string(k) + " (block " + std::to_string(block) +
                         "): channel gave [" + got.substr(0, 300) + "], reference [" +
                         want.substr(0, 300) + "]";
                break;
            }
        }
        violated("the channel reads as the reference does", detail, file);
    }
    return 0;
}
