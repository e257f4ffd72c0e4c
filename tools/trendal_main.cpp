/*
 * Hands the arguments to runTrendal and gives its status, or 1 when output fails.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/trendal.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = kel::tools::runTrendal(args, std::cout, std::cerr);
    // Flushed first, so that a late write error shows in the test below.
    std::cout.flush();
    return std::cout ? status : 1;
}
