#include "common/program_end.h"

#include <cstdint>

#include "common/console.h"
#include "common/sound.h"
#include "common/textfile.h"

namespace kel {
namespace {

// Writes a report's text as the PC's standard output did: one character at a time, a
// line end wrapping after column 80.
void reportText(const Text& text) {
    for (char c : text) printText(Text(1, c));
}

void reportLine(const Text& line, Host& h) {
    if (h.outputIsTerminal()) {
        printLine("");
        reportText(line);
        printLine("");
    } else {
        h.writeOutput("\n" + line + "\n");
    }
}

Text reportLineFor(const char* message, std::uint32_t address) {
    static const char digits[] = "0123456789ABCDEF";
    Text module = runtime().moduleName;
    module.resize(8, ' ');
    Text place;
    for (int shift = 28; shift >= 0; shift -= 4) {
        place += digits[(address >> shift) & 15];
        if (shift == 16) place += ':';
    }
    return Text(message) + " in " + "line " + "No line number in " + "module " + module +
           " at address " + place;
}

void discardTypedKeys(Host& h) {
    while (!h.takeKey().key.empty()) {
    }
}

// "Hit any key to return to system": a short pause, typed keys discarded, one key
// waited for and not shown, further keys discarded, a line end.
void reportKeyWait(Host& h) {
    if (!h.inputIsTerminal() || !h.outputIsTerminal()) return;
    printLine("");
    printText("Hit any key to return to system");
    h.sleepUntil(h.monotonicSeconds() + 0.2);
    discardTypedKeys(h);
    awaitKey();
    discardTypedKeys(h);
    printLine("");
}

// A file as the line names it: the name as built, its host path in brackets.
Text fileText(const FileAccount& file) {
    if (file.hostPath.empty()) return file.name;
    return file.name + " (" + file.hostPath + ")";
}

// A failure as the line gives it: its message, the file it concerns and the host's own
// words ("Path not found: C:TRAFFIC\&KE42 (TRAFFIC/&KE42): No such file or directory").
Text failureText(int number, const FileAccount& file) {
    Text text = failureMessage(number);
    if (!file.name.empty()) text += ": " + fileText(file);
    if (!file.refusal.empty()) text += ": " + file.refusal;
    return text;
}

// The line of an end on a panel: its name, the file it shows, the failure it handles.
// The site's own file that is missing is said once, with where it was looked for
// ("FLG.PRM not found in /srv/site: see ...").
Text panelText() {
    Runtime& rt = runtime();
    if (rt.panelOfSite && rt.handlingFailure && rt.lastFailure == fileNotFound &&
        !rt.failedFile.missingFrom.empty()) {
        Text text = rt.panelName + " in " + rt.failedFile.missingFrom;
        if (Text help = host().siteHelp(); !help.empty()) text += ": " + help;
        return text;
    }
    Text text = rt.panelName;
    if (!rt.panelFile.empty()) text += ": " + fileText(host().accountOf(rt.panelFile));
    if (rt.handlingFailure) text += ": " + failureText(rt.lastFailure, rt.failedFile);
    return text;
}

void noteEnd(const Text& what) {
    Runtime& rt = runtime();
    rt.diagnostic = diagnosticPrefix(rt.moduleName) + what;
}

[[noreturn]] void endWithReport(const char* message, std::uint32_t address, bool publish,
                                int exitCode) {
    Host& h = host();
    reportLine(reportLineFor(message, address), h);
    endAllChannels(publish);
    silenceTones();
    reportKeyWait(h);
    throw ProgramEnd{exitCode};
}

}  // namespace

void endProgram(const Where& where) {
    if (!runtime().panelName.empty()) noteEnd(panelText());
    closeAllFiles(where);
    silenceTones();
    throw ProgramEnd{0};
}

void stopProgram(const Where& where) {
    noteEnd(runtime().panelName.empty() ? Text("STOP") : panelText());
    printLine("");
    endWithReport("STOP", addressOf(where), true, 0);
}

void failureReport(const Failure& failure) {
    noteEnd(failureText(failure.number, runtime().failedFile));
    endWithReport(failureMessage(failure.number), failure.address, false, 255);
}

void notePanel(const Text& name, const Text& file) {
    Runtime& rt = runtime();
    rt.panelName = name;
    rt.panelFile = file;
    rt.panelOfSite = false;
}

void noteSitePanel(const Text& name) {
    notePanel(name);
    runtime().panelOfSite = true;
}

Text diagnosticPrefix(const char* module) {
    Text name = module;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name + ": ";
}

}  // namespace kel
