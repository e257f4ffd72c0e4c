// The host's refusals of a file operation onto the programs' failure numbers.
#pragma once

namespace kel {

// The steps of reaching a file, each of which the host may refuse. A file written is
// published in these steps: the claim on its name and its temporary file (create), its
// data (write), synced (flush, close), checked to be still this run's over nothing
// written since (check), put under its name (publish), looked at there again
// (checkPublished), and its directory synced (syncDirectory).
enum class FileStep {
    openRead,
    openWrite,
    create,
    read,
    write,
    flush,
    close,
    check,
    publish,
    checkPublished,
    syncDirectory,  // after the publishing rename
};

// What a refusal of the host (an errno value) at a step is to the programs.
int failureFor(int error, FileStep step);

}  // namespace kel
