#include "tess/tick_count.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(WidenTickCountTest, CountsWrapsAndNotLateReadings) {
    const struct {
        uint64_t last;
        uint32_t now;
        uint64_t want;
        uint64_t lastAfter;
    } cases[] = {
        {0, 5, 5, 5},                                                     // forward
        {0xfffffff0u, 0x10, 0x100000010ull, 0x100000010ull},              // the 32-bit count wrapped
        {0x3fffffff0ull, 0x20, 0x400000020ull, 0x400000020ull},           // a later wrap
        {1000, 990, 990, 1000},                                           // read just before another thread's
        {0x100000005ull, 0xfffffffeu, 0xfffffffeull, 0x100000005ull},   // late reading across the wrap
        {0x80000010u, 0x5, 0x100000005ull, 0x100000005ull},               // more than half back: a wrap
    };
    for (const auto& c : cases) {
        std::atomic<uint64_t> last{c.last};
        EXPECT_EQ(WidenTickCount(last, c.now), c.want) << std::hex << c.last << " " << c.now;
        EXPECT_EQ(last.load(), c.lastAfter) << std::hex << c.last << " " << c.now;
    }
}

}  // namespace
}  // namespace tess
