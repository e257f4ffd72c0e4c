// The host's refusals of a file operation onto the programs' failure numbers.
#pragma once

namespace kel {

// The steps of reaching a file, each of which the host may refuse.
enum class FileStep {
    openRead,
    openWrite,
    create,
    read,
    write,
    flush,
    close,
    publish,
    syncDirectory,  // after the publishing rename
};

// What a refusal of the host (an errno value) at a step is to the programs.
int failureFor(int error, FileStep step);

}  // namespace kel
