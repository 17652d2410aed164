// Test support: a handler that restores and continues must leave every register its
// feature does not name exactly as it found it at the site.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>

#include "host/frame.h"
#include "host/types.h"

namespace tess::sim {

inline ::testing::AssertionResult FrameUnchangedExcept(const host::HostFrame& before, const host::HostFrame& after,
                                                       host::RegMask changed, bool checkFlags = false) {
    std::ostringstream bad;
    for (unsigned i = 0; i < 8; ++i) {
        const auto r = static_cast<host::Reg>(i);
        if (changed & host::RegBit(r)) continue;
        if (before.R(r) != after.R(r))
            bad << ' ' << host::RegName(r) << " 0x" << std::hex << before.R(r) << "->0x" << after.R(r) << std::dec;
    }
    if (checkFlags && (before.zf != after.zf || before.sf != after.sf || before.cf != after.cf || before.of != after.of))
        bad << " flags";
    if (bad.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "changed:" << bad.str();
}

inline void ExpectFrameUnchangedExcept(const host::HostFrame& before, const host::HostFrame& after,
                                       std::initializer_list<host::Reg> changed, bool checkFlags = false) {
    EXPECT_TRUE(FrameUnchangedExcept(before, after, host::Regs(changed), checkFlags));
}

}  // namespace tess::sim
