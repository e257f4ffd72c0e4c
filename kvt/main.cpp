#include "host/real_host.h"
#include "kvt/kvt.h"

int main(int argc, char** argv) { return kel::runOnRealHost(argc, argv, kel::kvtModule, kel::kvtProgram); }
