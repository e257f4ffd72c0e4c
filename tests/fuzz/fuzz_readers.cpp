// readLine, readField and atEnd over arbitrary bytes, read through channels of small
// blocks, against the plain reference reading of the same bytes.
//
// Input: one control byte, then the file. The control byte chooses the block size (1 to
// 7, or 16 to 63 so that runs are also scanned many bytes at a time), the reading (lines, fields,
// or a mixture of all three operations) and, now and then (control byte 255), a run of 32760
// letters in front of the file so that the text limit is reached.
#include <cstdint>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "tests/fuzz/reference.h"
#include "tests/support/test_host.h"

namespace kel::fuzz {
namespace {

enum class Op { atEnd, line, field };

// The operations to run, drawn one at a time: in the plain readings an end test before
// every read; in the mixture a sequence drawn from the control byte. Each reader gets its
// own copy, so both meet the same sequence.
class Operations {
public:
    Operations(int reading, std::uint8_t control, std::size_t size)
        : reading_(reading), state_(0x9E3779B9u ^ control), count_(2 * size + 8) {}
    bool more() const { return k_ < count_; }
    Op next() {
        const std::size_t k = k_++;
        if (reading_ == 0) return k % 2 == 0 ? Op::atEnd : Op::line;
        if (reading_ == 1) return k % 2 == 0 ? Op::atEnd : Op::field;
        state_ ^= state_ << 13, state_ ^= state_ >> 17, state_ ^= state_ << 5;
        return static_cast<Op>(state_ % 3);
    }

private:
    int reading_;
    std::uint32_t state_;
    std::size_t count_;
    std::size_t k_ = 0;
};

// The channel readers behind the same face as the reference.
struct ChannelReader {
    bool atEnd() { return kel::atEnd(1); }
    Read readLine() {
        return attempt([] { return kel::readLine(1); });
    }
    Read readField() {
        return attempt([] { return kel::readField(1); });
    }
    template <class F>
    Read attempt(F f) {
        try {
            return {f(), 0};
        } catch (const Failure& failure) {
            return {"", failure.number};
        }
    }
};

// What a read gave, as the report shows it.
std::string shown(const Read& read) {
    return read.failure ? "failure " + std::to_string(read.failure)
                        : "[" + visible(read.text.substr(0, 300)) + "]";
}

// Runs the operations on the channel and the reference side by side, up to the first
// read that fails, and stops at the first that they do not give alike. In the plain
// readings, once the end test says yes, one more read is made: it must fail.
void driveBoth(ChannelReader& channel, ReferenceReader& reference, Operations ops, bool plain,
               std::size_t block, const Bytes& input) {
    auto differ = [&](std::size_t k, const std::string& got, const std::string& want) {
        violated("the channel reads as the reference does",
                 "operation " + std::to_string(k) + " (block " + std::to_string(block) +
                     "): channel gave " + got + ", reference " + want,
                 input);
    };
    for (std::size_t k = 0; ops.more(); ++k) {
        const Op op = ops.next();
        if (op == Op::atEnd) {
            const bool end = channel.atEnd();
            if (end != reference.atEnd()) differ(k, end ? "end" : "more", end ? "more" : "end");
            if (!end || !plain) continue;
            const bool line = ops.next() == Op::line;
            const int got = (line ? channel.readLine() : channel.readField()).failure;
            const int want = (line ? reference.readLine() : reference.readField()).failure;
            if (got != want)
                differ(k + 1, "failure " + std::to_string(got), "failure " + std::to_string(want));
            return;
        }
        const Read got = op == Op::line ? channel.readLine() : channel.readField();
        const Read want = op == Op::line ? reference.readLine() : reference.readField();
        if (got.failure != want.failure || (!got.failure && got.text != want.text))
            differ(k, shown(got), shown(want));
        if (got.failure) return;
    }
}

struct Run {
    const Operations* ops;
    bool plain;
    ReferenceReader* reference;
    const Bytes* file;
    std::size_t block;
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
    const Operations ops(reading, control, file.size());

    ReferenceReader reference(file);
    kel::test::TestHost host(kel::test::TestHost::InMemory{});
    host.block = block;
    host.inputTerminal = false;
    host.outputTerminal = false;
    host.recordScreens = false;
    host.writeFile("IN", file);
    Run run{&ops, reading != 2, &reference, &file, block};
    current = &run;
    int code = host.run(
        [] {
            kel::openFile("IN", 1, kel::OpenMode::read);
            current->length = kel::fileLength(1);
            ChannelReader channel;
            driveBoth(channel, *current->reference, *current->ops, current->plain, current->block,
                      *current->file);
        },
        {}, "FUZZ");
    current = nullptr;

    if (code != 0) violated("the reading ends normally", host.output, file);
    if (run.length != static_cast<std::int64_t>(file.size()))
        violated("fileLength counts every byte", std::to_string(run.length), file);
    return 0;
}
