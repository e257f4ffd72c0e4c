// The Windows system's refusals of a file operation onto the programs' failure numbers.
#pragma once

#include <cstdint>

#include "host/file_failures.h"

namespace kel {

// The failure number of a Windows error code (GetLastError) at a step. The codes that
// have an errno of the same meaning go through the one rule of failureFor; the drive
// that is not ready and the medium that cannot be read, which only Windows tells
// apart, are failures 71 and 72.
int windowsFailure(std::uint32_t error, FileStep step);

}  // namespace kel
