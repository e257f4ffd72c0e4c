#include "kvt/kvt.h"

#include <cstdint>
#include <string_view>

#include "common/alarm.h"
#include "common/console.h"
#include "common/error_trap.h"
#include "common/panel.h"
#include "common/parameter_file.h"
#include "common/program_end.h"
#include "common/strings.h"
#include "common/summary_header.h"
#include "common/textfile.h"
#include "common/traffic_lines.h"

namespace kel {
namespace {

// The channels: FLG.PRM and then the traffic file are read on 1, the transfer file is
// written on 2.
constexpr int parameterChannel = 1;
constexpr int trafficChannel = 1;
constexpr int transferChannel = 2;

// The line counter starts at 1 for the header and counts each traffic line before it is
// echoed: lines go on the screen while it stays below this, the first 14 of them.
constexpr std::int64_t echoLimit = 16;

// The one panel whose frame is drawn after its body, and that ends with the cursor
// below it.
[[noreturn]] void missingNamePanel() {
    showPanel({.name = "destination file name omitted",
               .chime = PanelChime::first,
               .heading =
                   {{12, 20, brightWhite, "DESTINATION FILE NAME OMITTED!!"},
                    {},
                    {},
                    {here, here, lightGrey, "PROPER SYNTAX IS: ", rowGoesOn},
                    {here, here, brightWhite, "  \"KVT <FILENAME>\""},
                    {here, here, lightGrey,
                     "   where <FILENAME> is the name of the traffic file to be moved to the KVT"}},
               .frame = {11, 18, 13, 52},
               .body = {{17, 1, lightGrey, "", rowGoesOn}}});
    endProgram();
}

// The one panel whose chime comes after its frame.
[[noreturn]] void installationPanel() {
    showPanel(
        {.name = PanelName::ofSiteFile("FLG.PRM not found"),
         .chime = PanelChime::afterFrame,
         .heading = {{12, 30, brightWhite, "FLG.PRM FILE NOT FOUND "}},
         .frame = {10, 20, 14, 60},
         .body = {
             {16, 1, lightGrey, "THE FILE 'KVT.BAT' MUST BE INSTALLED IN THE SAME SUBDIRECTORY"},
             {here, here, lightGrey,
              "   AS 'TRENDAL.EXE'.  THIS SUBDIRECTORY MUST ALSO CONTAIN THE"},
             {here, here, lightGrey, "   FILE 'FLG.PRM'.  RECHECK SOFTWARE INSTALLATION."}}});
    endProgram();
}

[[noreturn]] void trafficNotFoundPanel(const Text& trafficPath) {
    showPanel({.name = "traffic file not found",
               .chime = PanelChime::first,
               .heading = {{12, 28, brightWhite, "FILE NOT FOUND"}},
               .frame = {11, 23, 13, 46},
               .body = {{15, 25, brightWhite, trafficPath},
                        {},
                        {here, here, lightGrey, "      RE-CHECK FILE NAME"}}});
    endProgram();
}

// Ends with the stop report and its key wait; the frame goes over the end of a long path.
[[noreturn]] void transferNotOpenedPanel(const Text& transferPath) {
    showPanel({.name = "transfer file not opened",
               .chime = PanelChime::first,
               .heading = {{12, 25, brightWhite, transferPath, rowGoesOn},
                           {here, here, lightGrey, " NOT FOUND"}},
               .frame = {11, 23, 13, 46}});
    stopProgram();
}

[[noreturn]] void refilePanel(const Text& trafficPath) {
    showPanel({.name = {"not refiled", trafficPath},
               .chime = PanelChime::first,
               .heading = {{10, 12, brightWhite, "TRAFFIC HAS NOT BEEN PROPERLY REFILED YET."}},
               .frame = {9, 8, 11, 56},
               .body = {{}, {}, {here, 10, brightWhite, "RUN 'TRENDAL' AND REFILE THE TRAFFIC."}}});
    endProgram();
}

Text trafficPathOf(const ParameterFile& parameters, const Text& trafficName) {
    return joinText(joinText(parameters.trafficDirectory, "\\"), trafficName);
}

Text transferPathOf(const ParameterFile& parameters, const Text& trafficName) {
    return joinText(joinText(joinText(parameters.exchangeDirectory, "\\"), trafficName), ".R");
}

// Any failure from the open of FLG.PRM to the traffic path built from it is the
// installation's: a missing file, a file with fewer than three entries, a path too long.
void readParameterFile(ParameterFile& parameters, Text& trafficPath, const Text& trafficName) {
    withErrorTrap(
        [&] {
            openFile("FLG.PRM", parameterChannel, OpenMode::read);
            parameters = readParameterEntries(parameterChannel);
            trafficPath = trafficPathOf(parameters, trafficName);
        },
        installationPanel);
}

void openTrafficFile(const Text& trafficPath) {
    withErrorTrap([&] { openFile(trafficPath, trafficChannel, OpenMode::read); },
                  [&] { trafficNotFoundPanel(trafficPath); });
    clearErrorTrap();
}

// Where the traffic's bytes can go over as they stand: from `from` to `end`, where its
// data ends, every line reads and writes unchanged.
struct Verbatim {
    std::int64_t from = 0;
    std::int64_t end = 0;
};

// One pass over the traffic: a refile marker anywhere refuses the whole file, whatever
// was counted before it. Only the starts of the lines are looked at.
Census takeCensus(const Text& trafficPath, Verbatim& verbatim) {
    Census census;
    auto counted = [&census](std::string_view line) {
        LineKind kind = lineKind(line);
        if (kind == LineKind::marker) return false;
        if (kind == LineKind::precedence) census.count(line);
        return true;
    };
    Text line;
    while (!atEnd(trafficChannel)) {
        takeLines(trafficChannel, counted);
        if (atEnd(trafficChannel)) break;
        readLine(trafficChannel, line);
        if (isRefileMarker(line)) refilePanel(trafficPath);
        census.count(line);
        if (!readVerbatim(trafficChannel)) verbatim.from = readPosition(trafficChannel);
    }
    verbatim.end = readPosition(trafficChannel);
    closeAllFiles();
    printLine("");
    return census;
}

// Each of Flash, Immediate and Priority in the traffic sounds its alarm, in that order;
// a second's wait follows each, and one more goes before the Priority alarm.
void soundAlarms(const Census& census) {
    if (census.flash > 0) {
        precedenceAlarm(Precedence::flash, AlarmForm::kvt);
        waitSecondsOrKey(1);
    }
    if (census.immediate > 0) {
        precedenceAlarm(Precedence::immediate, AlarmForm::kvt);
        waitSecondsOrKey(1);
    }
    if (census.priority > 0) {
        waitSecondsOrKey(1);
        precedenceAlarm(Precedence::priority, AlarmForm::kvt);
        waitSecondsOrKey(1);
    }
    setColor(7, 0);
}

void showPleaseWait() {
    locate(22, 1);
    setColor(31, 0);
    printLine("PLEASE WAIT...");
}

// The header, an empty line and every traffic line unchanged; the first 14 lines are
// echoed below the header, every later one shows "PLEASE WAIT..." instead.
[[noreturn]] void transferCopy(const ParameterFile& parameters, const Text& trafficName,
                               const Text& header, const FileIdentity& counted,
                               const Verbatim& verbatim) {
    // The copy reads the very file that the census read, as the census found it; if it
    // was replaced or changed in between, the failure report, and no transfer file.
    openTrafficFile(trafficPathOf(parameters, trafficName));
    expectSameFile(trafficChannel, counted);
    Text transferPath;
    withErrorTrap(
        [&] {
            transferPath = transferPathOf(parameters, trafficName);
            openFile(transferPath, transferChannel, OpenMode::write);
        },
        [&] { transferNotOpenedPanel(transferPath); });
    clearErrorTrap();

    writeLine(transferChannel, header);
    writeLine(transferChannel, "");
    locate(5, 1);
    printLine(header);
    printLine("");

    std::int64_t lineCounter = 1;
    // Once "PLEASE WAIT..." stands on row 22 for a later line, nothing else is drawn
    // until the copy ends, so writing it again would leave every cell, the cursor and
    // the colour as they are: it is written for the first later line only.
    bool pleaseWaitShown = false;
    Text line;
    while (!pleaseWaitShown && !atEnd(trafficChannel)) {
        readLine(trafficChannel, line);
        ++lineCounter;
        if (lineCounter < echoLimit) {
            printLine(line);
        } else {
            showPleaseWait();
            setColor(7, 0);
            pleaseWaitShown = true;
        }
        writeLine(transferChannel, line);
    }
    // The rest goes over as it stands: copied as bytes from where the census found every
    // line to read and write unchanged, until then from the traffic file's blocks.
    auto all = [](std::string_view) { return LineCopy::copied(); };
    while (!atEnd(trafficChannel)) {
        if (readPosition(trafficChannel) >= verbatim.from) {
            copyBytes(trafficChannel, transferChannel, verbatim.end);
            break;
        }
        copyLines(trafficChannel, transferChannel, all);
        if (atEnd(trafficChannel)) break;
        readLine(trafficChannel, line);
        writeLine(transferChannel, line);
    }
    // A change while the copy read it would publish traffic that the header does not
    // describe.
    expectSameFile(trafficChannel, counted);

    showPleaseWait();
    waitSecondsOrKey(3);
    closeAllFiles();
    // The colour is still 31 on 0: the clearing uses it and the program ends with it.
    clearScreen();
    endProgram();
}

}  // namespace

void kvtProgram() {
    Text trafficName = commandTail();
    clearScreen();
    if (trafficName.empty()) missingNamePanel();

    ParameterFile parameters;
    Text trafficPath;
    readParameterFile(parameters, trafficPath, trafficName);
    openTrafficFile(trafficPath);
    const FileIdentity counted = fileIdentity(trafficChannel);

    Verbatim verbatim;
    Census census = takeCensus(trafficPath, verbatim);
    soundAlarms(census);
    Text header = summaryHeader(trafficName, census);
    transferCopy(parameters, trafficName, header, counted, verbatim);
}

}  // namespace kel
