#include "tools/trendal.h"

#include "common/traffic_lines.h"
#include "common/line_splitter.h"
#include "host/files.h"
#include "tools/site.h"
#include "tools/tool_args.h"

namespace kel::tools {

namespace {

constexpr const char* program = "trendal";

#ifdef _WIN32
// A FILE with a slash, a backslash or a drive's colon in it is a path.
constexpr const char* pathMarks = "/\\:";
constexpr const char* usage =
    "Usage: trendal [--traffic DIR] FILE...\n"
    "Plays the refiling program TRENDAL: removes every refile marker line (a line that\n"
    "begins with \"***\") from each traffic file FILE and changes no other byte. A file\n"
    "is replaced only when complete; a file without markers is left untouched.\n"
    "\n"
    "  --traffic DIR   where to find a FILE given without a slash or backslash\n"
    "                  (default: the second entry of FLG.PRM when the current directory\n"
    "                  holds one, else the current directory)\n"
    "\n"
    "A FILE without a slash, backslash or drive is a traffic file name, found in that\n"
    "directory as kvt finds it, without regard to case (&ke42 finds &KE42); any other\n"
    "FILE is a path. Write a name with & in double quotes: trendal.exe \"&KE42\".\n"
#else
constexpr const char* pathMarks = "/";
// No semicolon ends the text in either branch: the lines after #endif are joined to whichever
// literal was compiled, and the semicolon there closes it.
constexpr const char* usage =
    "Usage: trendal [--traffic DIR] FILE...\n"
    "Plays the refiling program TRENDAL: removes every refile marker line (a line that\n"
    "begins with \"***\") from each traffic file FILE and changes no other byte. A file\n"
    "is replaced only when complete, keeping its permissions; a file without markers is\n"
    "left untouched.\n"
    "\n"
    "  --traffic DIR   where to find a FILE given without a slash (default: the second\n"
    "                  entry of FLG.PRM when the current directory holds one, else the\n"
    "                  current directory)\n"
    "\n"
    "A FILE without a slash is a traffic file name, found in that directory as kvt\n"
    "finds it, without regard to case (&ke42 finds &KE42); any other FILE is a path.\n"
#endif
    "Lines are read as kvt reads them (a line ends at CR; an LF after it belongs to\n"
    "the line end); nothing after an end-of-file mark (Ctrl-Z) is read or changed.\n"
    "Exit status: 0 refiled, 1 a file could not be read or written, 2 usage error.\n";

// A FILE without a slash (on Windows a backslash or a drive either) is a traffic file
// name, found in the traffic directory as kvt finds it; any other FILE is a host path.
std::string resolve(const std::string& file, const std::string& trafficDir) {
    // One mark anywhere is enough: ./&ke42 is used exactly as written, with no search for &KE42
    // and no use of the traffic directory.
    if (file.find_first_of(pathMarks) != std::string::npos) return file;
    return hostName(trafficDir, file);
}

// The bytes without the marker lines; markers counts what went.
std::string withoutMarkers(const std::string& bytes, std::int64_t& markers) {
    // Lines are copied by their position in bytes, not rebuilt from their text, so each kept line
    // keeps the line end it had. With CR LF line ends, the lines A, ***X and B take 3 + 6 + 3 = 12
    // bytes; the middle one is skipped, 6 bytes remain and markers is 1.
    const TextLines split = splitTextLines(bytes);
    std::string kept;
    kept.reserve(bytes.size());
    markers = 0;
    for (const TextLine& line : split.lines) {
        if (isRefileMarker(line.text)) {
            ++markers;
            continue;
        }
        kept.append(bytes, line.begin, line.end - line.begin);
    }
    // What lies from dataEnd on, such as an end-of-file mark and the bytes behind it, belongs to
    // no line and is carried over whole. Without this step the rewritten file would lose it.
    kept.append(bytes, split.dataEnd, std::string::npos);
    return kept;
}

}  // namespace

int runTrendal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    HostFiles files;
    return runTrendalWith(files, args, out, err);
}

int runTrendalWith(HostFiles& files, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
    int exitStatus = 0;
    const auto parsed =
        readOptions(args, {{"traffic", true}}, program, usage, out, err, exitStatus);
    if (!parsed) return exitStatus;
    if (parsed->positional.empty())
        return usageError(err, program, "give the traffic FILE to refile");

    std::string trafficDir = parsed->value("traffic");
    if (!parsed->has("traffic")) {
        if (currentParameterFile()) {
            std::string error;
            const auto site = readParameterFile(error);
            if (!site) {
                err << program << ": " << error << "\n";
                return 1;
            }
            trafficDir = site->trafficDirectory;
        }
    }

    int status = 0;
    for (const std::string& file : parsed->positional) {
        const std::string path = resolve(file, trafficDir);
        std::string bytes;
        FileRefusal refusal;
        if (!readWholeFile(files, path, bytes, refusal)) {
            err << program << ": " << printable(refusal.text()) << "\n";
            status = 1;
            continue;
        }
        std::int64_t markers = 0;
        const std::string refiled = withoutMarkers(bytes, markers);
        if (markers > 0) {
            // The refiled file keeps the permission bits of the one it replaces; one that
            // may not be written is refused, and so is one written since it was read.
            if (!writeWholeFile(files, path, refiled, {}, refusal)) {
                err << program << ": " << printable(refusal.text()) << "; " << printable(path)
                    << " left as it is\n";
                status = 1;
                continue;
            }
        }
        out << printable(path) << ": " << markers
            << (markers == 1 ? " refile marker" : " refile markers") << " removed\n";
    }
    return status;
}

}  // namespace kel::tools
