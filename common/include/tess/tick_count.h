// A 32-bit millisecond tick count (it wraps every 49.7 days) widened to 64 bits, for
// systems whose kernel has only the 32-bit one.
#pragma once

#include <atomic>
#include <cstdint>

namespace tess {

// `last` holds the last value handed out. A reading a little behind it (another thread read
// the clock just before) is not a wrap; only a jump back by more than half the range is.
inline uint64_t WidenTickCount(std::atomic<uint64_t>& last, uint32_t now) {
    uint64_t seen = last.load(std::memory_order_relaxed);
    for (;;) {
        const auto low = static_cast<uint32_t>(seen);
        uint64_t wraps = seen >> 32;
        if (now < low && low - now > 0x80000000u) {
            ++wraps;
        } else if (now > low && now - low > 0x80000000u && wraps > 0) {
            --wraps;  // read before the wrap that `last` already counts
        }
        const uint64_t value = (wraps << 32) | now;
        if (value <= seen) return value;
        if (last.compare_exchange_weak(seen, value, std::memory_order_relaxed)) return value;
    }
}

}  // namespace tess
