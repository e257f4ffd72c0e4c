#include "host/file_failures.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/failure.h"

namespace kel {
namespace {

TEST(FileFailures, HostErrorsOntoFailureNumbers) {
    using enum FileStep;
    struct Case {
        int error;
        FileStep step;
        int failure;
    };
    const Case cases[] = {
        {ENOENT, openRead, fileNotFound},
        {ENOENT, openWrite, pathNotFound},
        {ENOENT, create, pathNotFound},
        {ENOENT, read, deviceIoError},
        {ENOTDIR, openRead, pathNotFound},
        {ENOTDIR, create, pathNotFound},
        {EACCES, openRead, pathFileAccessError},
        {EPERM, publish, pathFileAccessError},
        {EISDIR, openWrite, pathFileAccessError},
        {EROFS, openWrite, permissionDenied},
        {EBUSY, publish, permissionDenied},
        {ETXTBSY, openWrite, permissionDenied},
        {EMFILE, openRead, tooManyFiles},
        {ENFILE, create, tooManyFiles},
        {ENOSPC, create, tooManyFiles},
#ifdef EDQUOT  // not on Windows
        {EDQUOT, openWrite, tooManyFiles},
#endif
        {ENOSPC, write, diskFull},
#ifdef EDQUOT
        {EDQUOT, flush, diskFull},
#endif
        {ENOSPC, close, diskFull},
        {ENOSPC, publish, diskFull},
        {EFBIG, write, diskFull},
        {EIO, read, deviceIoError},
        {EIO, openRead, deviceIoError},
        // Any other refusal: by the step.
        {EINVAL, openRead, fileNotFound},
        {EINVAL, openWrite, tooManyFiles},
        {ELOOP, create, tooManyFiles},
        {EINVAL, read, deviceIoError},
        {ENXIO, write, deviceIoError},
        {EINVAL, publish, deviceIoError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureFor(c.error, c.step), c.failure)
            << c.error << " at step " << static_cast<int>(c.step);
}

}  // namespace
}  // namespace kel
