/*
 * Fills the three entries by successive reads from the caller's open channel, so the order of the
 * statements matters.
 */
#include "common/parameter_file.h"

#include "common/textfile.h"

namespace kel {

ParameterFile readParameterEntries(int channel) {
    ParameterFile parameters;
    parameters.firstEntry = readField(channel);
    parameters.trafficDirectory = readField(channel);
    parameters.exchangeDirectory = readField(channel);
    closeFile(channel);
    return parameters;
}

}  // namespace kel
