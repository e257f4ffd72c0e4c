#include <iostream>
#include <string>
#include <vector>

#include "tools/kvt_receive.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = kel::tools::runKvtReceive(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : 1;
}
