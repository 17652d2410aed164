// A host whose memory refuses some writes (on Windows: a site whose page protection cannot
// be changed): the site keeps its bytes, no patch is recorded there, and the attach goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "attach.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/services.h"
#include "patch_table.h"
#include "spine_support.h"

namespace tess {
namespace {

using host::Addr;

// Flat memory for the host image and the extension's image; writes that touch the
// refused range are turned down the way the Windows backend turns them down.
class RefusingMemory final : public host::HostMemory {
  public:
    static constexpr Addr kHostBase = 0x00400000;
    static constexpr Addr kHostEnd = 0x00600000;
    static constexpr Addr kImageBase = 0x10000000;

    RefusingMemory() : host_(kHostEnd - kHostBase, 0xCC), image_(host::ExtensionImage::kSize) {}

    Addr refusedFrom = 0;
    Addr refusedTo = 0;  // past the last refused byte

    bool Contains(Addr a, std::size_t n) const override { return Span(a, n) != nullptr; }
    uint8_t HostByte(Addr a) const { return host_[a - kHostBase]; }

  protected:
    void DoRead(Addr a, void* out, std::size_t n) override { std::memcpy(out, Span(a, n), n); }
    void DoWrite(Addr a, const void* in, std::size_t n) override {
        if (a < refusedTo && a + n > refusedFrom) {
            RecordFault(host::FaultKind::Write, a, static_cast<uint32_t>(n));
            return;
        }
        std::memcpy(Span(a, n), in, n);
    }

  private:
    uint8_t* Span(Addr a, std::size_t n) const {
        auto* self = const_cast<RefusingMemory*>(this);
        if (a >= kHostBase && uint64_t{a} + n <= kHostEnd) return self->host_.data() + (a - kHostBase);
        if (a >= kImageBase && uint64_t{a} + n <= uint64_t{kImageBase} + image_.size())
            return self->image_.data() + (a - kImageBase);
        return nullptr;
    }
    std::vector<uint8_t> host_;
    std::vector<uint8_t> image_;
};

class RefusingHost final : public host::HostServices {
  public:
    RefusingHost() { host::BindHost(this); }
    ~RefusingHost() override { host::BindHost(nullptr); }
    host::HostMemory& Memory() override { return memory; }
    void CallRoutine(Addr, host::HostFrame& frame, const host::RoutineCall&) override { frame.esp += 4; }
    Addr ExtensionImageBase() const override { return RefusingMemory::kImageBase; }
    uint32_t ExtensionImageSize() const override { return host::ExtensionImage::kSize; }
    Addr ScratchStackTop() const override {
        return RefusingMemory::kImageBase + host::ExtensionImage::kSize - 64;
    }

    RefusingMemory memory;
};

TEST(RefusedWrite, WriteBytesAndWriteCStringReportTheRefusalAndWriteNothing) {
    RefusingHost host;
    RefusingMemory& m = host.memory;
    m.refusedFrom = 0x401000;
    m.refusedTo = 0x402000;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    struct Case {
        Addr at;
        bool written;
    };
    // Wholly inside, straddling either edge, and just outside the refused range.
    const Case cases[] = {
        {0x401800, false}, {0x400ffe, false}, {0x401ffe, false}, {0x400ffc, true}, {0x402000, true}};
    for (const Case& c : cases) {
        m.ClearFaults();
        EXPECT_EQ(m.WriteBytes(c.at, bytes, sizeof bytes), c.written) << std::hex << c.at;
        EXPECT_EQ(m.FaultCount(), c.written ? 0u : 1u) << std::hex << c.at;
        for (Addr i = 0; i < 4; ++i)
            EXPECT_EQ(m.HostByte(c.at + i), c.written ? bytes[i] : 0xCC) << std::hex << c.at + i;
        EXPECT_EQ(m.WriteCString(c.at, "abc", 8), c.written) << std::hex << c.at;
    }
}

TEST(RefusedWrite, AttachSkipsTheRefusedSiteAndWritesTheOthers) {
    ResetAttachState();
    testing::ScratchFolder folder;
    RefusingHost host;
    // The start-up hook's 12 bytes at 0x43ac4e cannot be written.
    host.memory.refusedFrom = 0x43ac4e;
    host.memory.refusedTo = 0x43ac4e + 12;
    EXPECT_EQ(ExtensionEntry(nullptr, kProcessAttach, nullptr), 1u);
    EXPECT_TRUE(AttachDone());
    for (Addr a = 0x43ac4e; a < 0x43ac4e + 12; ++a) EXPECT_EQ(host.memory.HostByte(a), 0xCC) << std::hex << a;
    EXPECT_EQ(Patches().Find(0x43ac4e), nullptr);
    // Later steps still ran: the script dispatch jump (step 2) and the damage font hooks (step 20).
    ASSERT_NE(Patches().Find(0x4854e6), nullptr);
    EXPECT_EQ(host.memory.HostByte(0x4854e6), 0xE9);
    EXPECT_NE(Patches().Find(0x423447), nullptr);
    ResetAttachState();
}

}  // namespace
}  // namespace tess
