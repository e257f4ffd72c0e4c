// FLG.PRM, in the current directory: three entries, one for each readField.
#pragma once

#include "common/runtime.h"

namespace kel {

struct ParameterFile {
    Text firstEntry;  // read, never used
    Text trafficDirectory;
    Text exchangeDirectory;
};

// The three entries, read in order from an open channel, which is then closed.
ParameterFile readParameterEntries(int channel);

}  // namespace kel
