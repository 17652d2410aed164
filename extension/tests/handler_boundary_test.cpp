// The boundary between host code and a handler: whatever a handler does, no C++
// exception reaches the host, and an address that is no handler's is refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "patch_forms.h"
#include "patch_table.h"
#include "support/archive_writer.h"

namespace tess {
namespace {

using host::Addr;
using host::HostFrame;
using sim::SimHost;

constexpr Addr kSite = 0x5f0100;
constexpr Addr kNext = 0x5f0180;
constexpr Addr kCallReturn = 0x5f01c0;

uint32_t ThrowingHook(HostFrame& f) {
    f.PushAll();
    f.eax = 5;
    f.zf = !f.zf;
    throw std::runtime_error("bad host record");
}

uint32_t ThrowingOther(HostFrame&) { throw 7; }

struct ThrowCase {
    const char* what;
    PatchSite site;
    Addr continuation;  // the call form's: its R, with the pushed R taken off again
    const char* logged;
};

TEST(HandlerBoundaryTest, AHandlerThatThrowsGoesOnAtItsFirstContinuationAsTheHostWasThere) {
    const ThrowCase cases[] = {
        {"push-ret", PushRetSite(kSite, TESS_HANDLER(ThrowingHook), {kNext, kNext + 8}), kNext,
         "(ThrowingHook): bad host record"},
        {"jump", JumpSite(kSite, TESS_HANDLER(ThrowingOther), {kNext}), kNext,
         "(ThrowingOther): unknown exception"},
        {"call", CallSite(kSite, kCallReturn, TESS_HANDLER(ThrowingHook)), kCallReturn,
         "(ThrowingHook): bad host record"},
    };
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempGameFolder folder("HandlerBoundary");
        Patches().Clear();
        SimHost sim;
        ASSERT_TRUE(WriteSite(c.site));
        HostFrame f = SimHost::NewFrame();
        f.eax = 1, f.ecx = 2, f.edx = 3, f.ebx = 4, f.esi = 6, f.edi = 7, f.zf = true;
        const sim::RunResult r = sim.Run(kSite, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.continuation);
        EXPECT_TRUE(sim::FrameUnchangedExcept(r.before, r.after, 0, true));
        EXPECT_NE(folder.ReadFile("ts_debug.txt").find(c.logged), std::string::npos);
    }
}

TEST(HandlerBoundaryTest, AnAddressThatIsNoHandlersIsRefused) {
    testing::TempGameFolder folder("HandlerBoundaryRefused");
    SimHost sim;
    const Addr h = host::Image().AddressOf(&ThrowingOther);
    const host::ExtensionPort& port = host::Port();
    for (Addr a : {h + 1, h + host::ExtensionImage::kSlotSize, Addr{0}, Addr{0x449250}}) {
        SCOPED_TRACE(a);
        sim.Mem().ClearFaults();
        HostFrame f = SimHost::NewFrame();
        const HostFrame before = f;
        EXPECT_FALSE(port.isHandler(a));
        EXPECT_EQ(port.enter(a, f), 0u);
        EXPECT_EQ(sim.Mem().LastFault().kind, host::FaultKind::NotAHandler);
        EXPECT_TRUE(sim::FrameUnchangedExcept(before, f, 0, true));
    }
    EXPECT_NE(folder.ReadFile("ts_debug.txt").find("not a handler"), std::string::npos);
}

}  // namespace
}  // namespace tess
