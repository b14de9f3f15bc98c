/*
 * Checks byteCountText against one table in two styles: file sizes step by 1000 and memory sizes
 * by 1024, so 1500000 bytes read 1.5 MB as a file but 1.4 MB as memory (1500000 / 1048576 = 1.43).
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/ByteCountText.h"

namespace cobblemere {
namespace {

TEST(ByteCountTextTest, BothStyles) {
    struct Case {
        std::uint64_t bytes;
        const char* file;
        const char* memory;
    };
    // Whole memory amounts drop their decimals, as in 3 GB.
    const Case cases[] = {
        {0, "Zero KB", "Zero KB"},
        {1, "1 byte", "1 byte"},
        {512, "512 bytes", "512 bytes"},
        {1000, "1 KB", "1000 bytes"},
        {1023, "1 KB", "1023 bytes"},
        {1024, "1 KB", "1 KB"},
        {1234, "1 KB", "1 KB"},
        {1500000, "1.5 MB", "1.4 MB"},
        {1536 * 1024, "1.6 MB", "1.5 MB"},
        {2500000000ull, "2.50 GB", "2.33 GB"},
        {3ull * 1024 * 1024 * 1024, "3.22 GB", "3 GB"},
        {5000000000000ull, "5.00 TB", "4.55 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteCountText(c.bytes, ByteCountStyle::file), c.file) << c.bytes;
        EXPECT_EQ(byteCountText(c.bytes, ByteCountStyle::memory), c.memory) << c.bytes;
    }
}

}  // namespace
}  // namespace cobblemere
