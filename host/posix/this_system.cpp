#include "host/posix/this_system.h"

namespace kel {

std::string bootIdentity() { return {}; }
std::string processSpace() { return {}; }
unsigned long long processStart(long) { return 0; }

}  // namespace kel
