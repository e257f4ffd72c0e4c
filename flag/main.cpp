#include "flag/flag.h"
#include "host/real_host.h"

int main(int argc, char** argv) { return kel::runOnRealHost(argc, argv, kel::flagModule, kel::flagProgram); }
