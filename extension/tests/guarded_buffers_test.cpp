/*
 * Checks GuardedBuffers at sizes around a page edge. Each buffer must start 16-byte aligned and
 * read as zero at first and after every Zero. Buffers must not overlap, and each must end at most
 * 64 bytes before a page that cannot be read. Three rounds of fill, check and zero show that Zero
 * clears every byte. Counts or sizes of zero, or ones whose totals cannot be held in a size_t,
 * must give no buffers and a failing Zero.
 */
#include "guarded_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "page_memory.h"
#include "support/page_probe.h"

namespace tess {
namespace {

// Counts the zero bytes and subtracts them from n.
size_t NonZeroBytes(const uint8_t* p, size_t n) {
    return n - static_cast<size_t>(std::count(p, p + n, uint8_t{0}));
}

// Sizes around page edges: every byte of each buffer is its own, zero at first and again
// after each zeroing, the buffers do not overlap and each ends at an inaccessible page.
TEST(GuardedBuffers, BuffersAreZeroSeparateAndEndAtAGuard) {
    const size_t page = PageSize();
    const struct {
        size_t count;
        size_t size;
    } cases[] = {{1, 1}, {2, page - 1}, {3, page}, {2, page + 1}, {6, 900000}};
    for (const auto c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " x " << c.size);
        GuardedBuffers buffers(c.count, c.size);
        ASSERT_TRUE(buffers.Guarded());
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < c.count; ++i) {
                uint8_t* b = buffers.Buffer(i);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
                EXPECT_EQ(NonZeroBytes(b, c.size), 0u) << "buffer " << i << " round " << round;
                const uintptr_t end = reinterpret_cast<uintptr_t>(b) + c.size;
                // Rounds the end up to the next page boundary. With a 4096-byte page, an end at
                // 0x10FF0 gives a guard at 0x11000, 16 bytes on, within the 64 allowed.
                const uintptr_t guard = (end + page - 1) / page * page;
                EXPECT_LE(guard - end, 64u);
                EXPECT_FALSE(testing::Readable(reinterpret_cast<const void*>(guard))) << "buffer " << i;
                // Both the first and last byte of the guard page must be unreadable, so the whole
                // page is a guard.
                EXPECT_FALSE(testing::Readable(reinterpret_cast<const void*>(guard + page - 1)));
                for (size_t j = 0; j < c.count; ++j) {
                    const uint8_t* o = buffers.Buffer(j);
                    if (j == i) continue;
                    // Two ranges of c.size bytes are disjoint only if one ends at or before the
                    // other starts.
                    EXPECT_TRUE(b + c.size <= o || o + c.size <= b) << i << " and " << j;
                }
            }
            // Each buffer filled with its own value: a shared byte would show another's.
            for (size_t i = 0; i < c.count; ++i)
                std::memset(buffers.Buffer(i), static_cast<int>(i + 1), c.size);
            for (size_t i = 0; i < c.count; ++i)
                EXPECT_EQ(static_cast<size_t>(std::count(buffers.Buffer(i), buffers.Buffer(i) + c.size,
                                                         static_cast<uint8_t>(i + 1))),
                          c.size);
            // Zero must succeed so that the next round's all-zero check tests it.
            ASSERT_TRUE(buffers.Zero());
        }
    }
}

TEST(GuardedBuffers, ImpossibleSizesGiveNoStorage) {
    const struct {
        size_t count;
        size_t size;
    } cases[] = {{0, 100}, {4, 0}, {2, SIZE_MAX / 2 + 1}, {SIZE_MAX / 2, 4096}};
    for (const auto c : cases) {
        GuardedBuffers buffers(c.count, c.size);
        EXPECT_FALSE(buffers.Guarded());
        // With no buffers requested, index 0 is not queried.
        if (c.count > 0) {
            EXPECT_EQ(buffers.Buffer(0), nullptr);
        }
        EXPECT_FALSE(buffers.Zero());
    }
}

}  // namespace
}  // namespace tess
