// The candidates of the shell's completion, one a line: `flag-kvt-complete flag WORD`
// gives the message numbers beginning with WORD in the exchange directory that the
// current directory's FLG.PRM names, `flag-kvt-complete kvt WORD` the traffic files of
// its traffic directory. It reads FLG.PRM and those directories' listings, nothing else,
// writes nothing but the candidates, and says nothing where there is no site: a
// completion has no error to show.
#include <iostream>
#include <string>

#include "completion/candidates.h"
#include "tools/site.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: flag-kvt-complete flag|kvt WORD\n";
        return 2;
    }
    const std::string program = argv[1];
    if (program != "flag" && program != "kvt") {
        std::cerr << "usage: flag-kvt-complete flag|kvt WORD\n";
        return 2;
    }
    std::string error;
    const auto site = kel::tools::readParameterFile(error);
    if (!site) return 0;
    const auto candidates =
        program == "flag" ? kel::completion::messageNumbers(site->exchangeDirectory, argv[2])
                          : kel::completion::trafficFiles(site->trafficDirectory, argv[2]);
    for (const std::string& candidate : candidates) std::cout << candidate << '\n';
    std::cout.flush();
    return std::cout ? 0 : 1;
}
