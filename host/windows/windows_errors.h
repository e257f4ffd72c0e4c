// The Windows system's refusals of a file operation onto the programs' failure numbers.
#pragma once

#include <cstdint>
#include <string>

#include "host/file_failures.h"

namespace kel {

// The failure number of a Windows error code (GetLastError) at a step. The codes that
// have an errno of the same meaning go through the one rule of failureFor; the drive
// that is not ready and the medium that cannot be read, which only Windows tells
// apart, are failures 71 and 72.
int windowsFailure(std::uint32_t error, FileStep step);

// The system's own words for a Windows error code, in UTF-8 and in the language of the
// system, without the line end that Windows puts behind them ("error 1234" when it has
// none).
std::string windowsErrorText(std::uint32_t error);

}  // namespace kel
