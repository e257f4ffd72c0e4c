#include "flag/flag.h"

#include <optional>
#include <string_view>

#include "common/alarm.h"
#include "common/console.h"
#include "common/error_trap.h"
#include "common/numbers.h"
#include "common/panel.h"
#include "common/parameter_file.h"
#include "common/program_end.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/traffic_lines.h"

namespace kel {
namespace {

// The channels: the traffic file, then the message file.
constexpr int trafficChannel = 1;
constexpr int messageChannel = 2;

// Every panel of flag ends alike: the chime, an empty line, a key, a clear screen.
[[noreturn]] void endPanel() {
    chime();
    printLine("");
    waitForKey();
    clearScreen();
    endProgram();
}

[[noreturn]] void syntaxPanel() {
    showPanel({.name = "no message number",
               .heading = {{7, 31, brightWhite, "NO MESSAGE NUMBER"}},
               .frame = {6, 25, 8, 55},
               .body = {{10, 5, lightGrey, "SYNTAX ERROR---"},
                        {},
                        {here, here, lightGrey, "          CORRECT SYNTAX:   ", rowGoesOn},
                        {here, here, brightWhite, "FLAG <number>"},
                        {},
                        {here, here, lightGrey,
                         "              WHERE <number> IS THE KELMOR FILE NUMBER."}}});
    endPanel();
}

[[noreturn]] void parameterFilePanel() {
    showPanel({.name = PanelName::ofSiteFile("FLG.PRM not found"),
               .heading = {{10, 33, brightWhite, "FLG.PRM NOT FOUND"}},
               .frame = {9, 28, 11, 54},
               .body = {{14, 1, brightWhite, "CHECK SOFTWARE INSTALLATION!!"},
                        {here, here, lightGrey,
                         "THE FOLLOWING FILES MUST BE IN THE SAME SUBDIRECTORY AS 'TRENDAL.EXE':"},
                        {here, here, lightGrey, "        FLG.PRM"},
                        {here, here, lightGrey, "        FLAG.BAT"},
                        {here, here, lightGrey, "        KVT.BAT"},
                        {here, here, lightGrey, "        #FLAG.EXE"},
                        {here, here, lightGrey, "        #KVT.EXE"}}});
    endPanel();
}

[[noreturn]] void messageNotFoundPanel(const Text& messagePath) {
    showPanel({.name = "message file not found",
               .heading = {{10, 33, brightWhite, "FILE NOT FOUND "}},
               .frame = {9, 25, 11, 55},
               .body = {{14, 1, brightWhite, messagePath, rowGoesOn},
                        {here, here, lightGrey, " NOT FOUND, CHECK MESSAGE NUMBER"}}});
    endPanel();
}

[[noreturn]] void alreadyMovedPanel(const Text& trafficPath) {
    showPanel({.name = {"already moved", trafficPath},
               .heading = {{8, 26, brightWhite, "FILE HAS ALREADY BEEN MOVED"}},
               .frame = {7, 20, 9, 60},
               .body = {{12, 5, lightGrey,
                         "IF YOU WISH TO MOVE THE FILE AGAIN, YOU MUST FIRST DELETE THE FILE"},
                        {},
                        {here, here, brightWhite, trafficPath, rowGoesOn},
                        {here, here, lightGrey, " AND RERUN 'FLAG'."},
                        {}}});
    endPanel();
}

// No frame and no chime: the screen that stands while the message moves.
void movingScreen(const Text& messageDigits, const Text& trafficDirectory) {
    const Text arrow = Text(4, static_cast<char>(205)) + "> ";
    showPanel({.name = PanelName::notAnEnd(),
               .body = {{8, 29, lightGrey, "MOVING KELMOR MESSAGE "},
                        {},
                        {here, 28, brightWhite, "NR " + messageDigits, rowGoesOn},
                        {here, 37, blinkingBrightWhite, arrow, rowGoesOn},
                        {here, here, brightWhite, trafficDirectory},
                        {14, 34, brightWhite, "PLEASE ", rowGoesOn},
                        {here, here, brightWhite, "WAIT... ", rowGoesOn},
                        {here, here, brightWhite, ""}}});
}

ParameterFile readParameterFile() {
    withErrorTrap([] { openFile("FLG.PRM", 1, OpenMode::read); }, parameterFilePanel);
    clearErrorTrap();
    return readParameterEntries(1);
}

// An existing traffic file that is not empty has been moved before. One that is absent,
// or cannot be opened at all, or is empty, has not.
void probeTrafficFile(const Text& trafficPath) {
    auto open = [&] { openFile(trafficPath, trafficChannel, OpenMode::read); };
    if (!withErrorTrap(open, [] {})) return;
    clearErrorTrap();
    if (fileLength(trafficChannel) > 0) alreadyMovedPanel(trafficPath);
    closeFile(trafficChannel);
}

void raiseAlarm(Precedence precedence) {
    precedenceAlarm(precedence, AlarmForm::flag);
    waitSeconds(1);
}

// What the move does with one line after the first DE line: what goes before it and
// whether it goes (as copyLines takes it), and the alarm that sounds first. One thing at
// most, since the kinds of line cannot meet.
struct LineMove {
    LineCopy copy;
    std::optional<Precedence> alarm;
};

// Inlined where the runs are copied: it is asked of nearly every line.
[[gnu::always_inline]] inline LineMove lineMove(std::string_view line) {
    switch (lineKind(line)) {
        case LineKind::precedence: return {LineCopy::copied(), flagPrecedence(line)};
        case LineKind::de:
            if (holdsNumber(line)) return {LineCopy::after(1, refileMarkerLine), {}};
            break;
        case LineKind::blank: return {LineCopy::dropped(), {}};
        case LineKind::end: return {LineCopy::after(4, ""), {}};  // four empty lines
        case LineKind::marker:
        case LineKind::other: break;
    }
    return {};
}

// From the first DE line on: a refile marker above the first DE line and every later
// one that holds " NR ", blank lines dropped, four empty lines before each end line.
// The lines are moved as they stand in the message's blocks where they can be.
void moveMessage(const Text& messagePath, const Text& trafficPath) {
    openFile(messagePath, messageChannel, OpenMode::read);
    openFile(trafficPath, trafficChannel, OpenMode::write);

    Text line;
    while (!isDeLine(line)) readLine(messageChannel, line);
    writeLine(trafficChannel, refileMarkerLine);
    writeLine(trafficChannel, line);

    // Every move but an alarm is made on the lines as they stand in the block. The line
    // of an alarm stops the copy and is read as ever, then moved as it was looked at.
    std::optional<LineMove> stoppedAt;
    auto copy = [&stoppedAt](std::string_view text) -> LineCopy {
        LineMove move = lineMove(text);
        if (!move.alarm) return move.copy;
        stoppedAt = move;
        return LineCopy::stopped();
    };
    while (!atEnd(messageChannel)) {
        stoppedAt.reset();
        copyLines(messageChannel, trafficChannel, copy);
        if (atEnd(messageChannel)) break;
        readLine(messageChannel, line);
        LineMove move = stoppedAt ? *stoppedAt : lineMove(line);
        if (move.alarm) raiseAlarm(*move.alarm);
        if (move.copy.action == LineCopy::Action::drop) continue;
        for (int i = 0; i < move.copy.count; ++i) writeLine(trafficChannel, Text(move.copy.before));
        writeLine(trafficChannel, line);
    }

    closeFile(messageChannel);
    closeAllFiles();
}

}  // namespace

void flagProgram() {
    clearScreen();
    textMode(0);
    ParameterFile parameters = readParameterFile();

    Text messageArgument = commandTail();
    if (messageArgument.empty()) syntaxPanel();
    std::int16_t messageNumber = toInteger(numberValue(messageArgument));

    Text messagePath;
    Text trafficPath;
    withErrorTrap(
        [&] {
            messagePath = joinText(
                joinText(joinText(parameters.exchangeDirectory, "\\M"), messageArgument), ".M$");
            openFile(messagePath, 1, OpenMode::read);
            closeFile(1);
            Text messageDigits = midText(numberText(messageNumber), 2, restOfText);
            trafficPath = joinText(parameters.trafficDirectory, joinText("\\&KE", messageDigits));
            movingScreen(messageDigits, parameters.trafficDirectory);
        },
        [&] { messageNotFoundPanel(messagePath); });

    probeTrafficFile(trafficPath);
    moveMessage(messagePath, trafficPath);
    waitSeconds(3);
    clearScreen();
    endProgram();
}

}  // namespace kel
