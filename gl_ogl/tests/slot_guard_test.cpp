// The slot boundary: an exception from a slot's work never reaches the host; it is
// reported like a failed check and the slot gives its failure result.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "slot_guard.h"

namespace tess::ogl {
namespace {

std::vector<std::string> reports;
void Record(const char* expression, const char*, int) { reports.emplace_back(expression); }

class SlotGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports.clear();
        previous_ = vkr::SetCheckHandler(Record);
    }
    void TearDown() override { vkr::SetCheckHandler(previous_); }
    vkr::CheckHandler previous_ = nullptr;
};

TEST_F(SlotGuardTest, ExceptionsBecomeTheFailureResultAndAReport) {
    struct Case {
        const char* what;
        void (*raise)();
        std::string report;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "slot CreateBitmap8 failed: std::bad_alloc"},
        {"a library error", [] { throw std::length_error("vector"); }, "slot CreateBitmap8 failed: vector"},
        {"not a std::exception", [] { throw 7; }, "slot CreateBitmap8 failed: unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        int result = 1;
        EXPECT_NO_THROW(result = GuardSlot(
                            "CreateBitmap8", [&]() -> int { c.raise(); return 2; }, [] { return -1; }));
        EXPECT_EQ(result, -1);
        EXPECT_EQ(reports, std::vector<std::string>{c.report});
    }
    // Work that succeeds gives its own result and reports nothing.
    reports.clear();
    EXPECT_EQ(GuardSlot("DrawBitmap", [] { return 5; }, [] { return -1; }), 5);
    bool ran = false;
    GuardSlot("DeleteBitmap", [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tess::ogl
