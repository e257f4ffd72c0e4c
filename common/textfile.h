// Text files on numbered channels, 1 to 255: each open on one file, for reading (lines or
// fields) or for writing (lines, each ended by CR LF). The one header of the text files:
// their units (the channel table, the names, the field and line readers, the writer and
// the fast copiers) share common/channel.h among themselves.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/host.h"
#include "common/runtime.h"

namespace kel {

void openFile(const Text& name, int channel, OpenMode mode, const Where& where = Where::current());
void closeFile(int channel, const Where& where = Where::current());
void closeAllFiles(const Where& where = Where::current());
Text readField(int channel, const Where& where = Where::current());
Text readLine(int channel, const Where& where = Where::current());
// The same into a text the caller keeps, so that a long file costs no text per line.
void readLine(int channel, Text& line, const Where& where = Where::current());
bool atEnd(int channel, const Where& where = Where::current());
std::int32_t fileLength(int channel, const Where& where = Where::current());
// Which file the channel stands on, and how it stands now (host.h).
FileIdentity fileIdentity(int channel, const Where& where = Where::current());
// Raises "Permission denied" unless the channel stands on that very file, unchanged: one
// that another process has replaced or changed since is held by that process, as far as
// this run can tell.
void expectSameFile(int channel, const FileIdentity& earlier,
                    const Where& where = Where::current());
void writeLine(int channel, const Text& text, const Where& where = Where::current());

// A look at one line, giving what becomes of it. Refers to the callable it is made
// from, which must outlive it.
template <class Result>
class LineCall {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, LineCall>>>
    LineCall(F& look)
        : object_(&look), call_([](void* object, std::string_view line) {
              return static_cast<Result>((*static_cast<F*>(object))(line));
          }) {}
    Result operator()(std::string_view line) const { return call_(object_, line); }

private:
    void* object_;
    Result (*call_)(void*, std::string_view);
};

// true when the line is taken.
using LineVisitor = LineCall<bool>;

// What copyLines does with a line: copies it, with count lines of the text before
// written first; drops it; or stops before it.
struct LineCopy {
    enum class Action : std::uint8_t { copy, drop, stop };
    Action action = Action::copy;
    int count = 0;
    std::string_view before;

    static LineCopy copied() { return {}; }
    static LineCopy after(int count, std::string_view before) {
        return {Action::copy, count, before};
    }
    static LineCopy dropped() { return {Action::drop, 0, {}}; }
    static LineCopy stopped() { return {Action::stop, 0, {}}; }
};
using LineCopier = LineCall<LineCopy>;

// Lines read straight from a read channel's block, without a text for each: as long as
// the next line stands whole in the block, ends with CR LF, holds no byte that the
// reading rules treat specially (its text is then its bytes, at most a text long) and
// visit takes it, it is read. Stops before any other line, which readLine reads as
// ever; at the end of the block, before reading the next. Gives the bytes read, line
// ends included, which stay as they are until the channel's next read.
std::string_view takeLines(int channel, LineVisitor visit, const Where& where = Where::current());
// The same, writing the lines read to the write channel to as copy says: the lines
// copied go over unchanged, as runs of the block's bytes.
void copyLines(int from, int to, LineCopier copy, const Where& where = Where::current());

// Where a read channel stands in its file: the bytes it has read or passed over.
std::int64_t readPosition(int channel, const Where& where = Where::current());
// Whether the last line that readLine read is its bytes as they stand in the file:
// nothing dropped from it and ended by CR LF, so that writeLine gives those bytes again.
bool readVerbatim(int channel, const Where& where = Where::current());
// The bytes of the read channel's file from where it stands up to end go to the write
// channel as they stand; the read channel then has nothing more to read. For bytes that
// an earlier reading of the same file found to be whole lines that read and write as
// they stand, up to where its data ends.
void copyBytes(int from, int to, std::int64_t end, const Where& where = Where::current());

// Internal: the channels' end of the program. With publish, files being written are
// closed and appear under their names; otherwise they are dropped.
void endAllChannels(bool publish);

}  // namespace kel
