/*
 * Hands runKvtReceive to toolMain, whose result is the exit status.
 */
#include "tools/kvt_receive.h"
#include "tools/tool_main.h"

int main(int argc, char** argv) {
    return kel::tools::toolMain(argc, argv, kel::tools::runKvtReceive);
}
