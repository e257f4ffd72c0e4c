// Text files on numbered channels, 1 to 255: each open on one file, for reading (lines or
// fields) or for writing (lines, each ended by CR LF).
#pragma once

#include <cstdint>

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
void expectSameFile(int channel, const FileIdentity& earlier, const Where& where = Where::current());
void writeLine(int channel, const Text& text, const Where& where = Where::current());

// Internal: the channels' end of the program. With publish, files being written are
// closed and appear under their names; otherwise they are dropped.
void endAllChannels(bool publish);

}  // namespace kel
