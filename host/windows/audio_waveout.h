// Sound through the Windows wave output (winmm), which every Windows has.
#pragma once

#include <memory>

#include "host/sample_output.h"

namespace kel {

// Opens the default wave output for S16 mono at rate samples a second, with room for
// about bufferSeconds of samples in a ring of small blocks. nullptr when there is no
// device.
std::unique_ptr<AudioOutput> openWaveOutput(unsigned rate, double bufferSeconds);

}  // namespace kel
