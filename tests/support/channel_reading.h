// For the tests of the readers: a file of given bytes read through channel 1.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "common/textfile.h"
#include "tests/support/test_host.h"

namespace kel::test {

// Reads a file of the given bytes through channel 1 with the given block size.
inline void readBytes(const std::string& bytes, std::size_t block,
                      const std::function<void()>& body) {
    TestHost host;
    host.block = block;
    host.writeFile("IN", bytes);
    int code = host.run(
        [&] {
            openFile("IN", 1, OpenMode::read);
            body();
        },
        {}, "TEST");
    EXPECT_EQ(code, 0) << host.output;
}

}  // namespace kel::test
