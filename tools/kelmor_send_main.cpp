/*
 * Hands runKelmorSend to toolMain, whose result is the exit status.
 */
#include "tools/kelmor_send.h"
#include "tools/tool_main.h"

int main(int argc, char** argv) {
    return kel::tools::toolMain(argc, argv, kel::tools::runKelmorSend);
}
