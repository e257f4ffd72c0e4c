#include <iostream>
#include <string>
#include <vector>

#include "tools/kelmor_send.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = kel::tools::runKelmorSend(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? status : 1;
}
