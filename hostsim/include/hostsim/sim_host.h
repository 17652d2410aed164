// The simulated host: a flat host image at the fixed base, a stack, the extension's
// 32-bit image, fake host routines that record their calls, and Run(site), which enters
// whatever patch the extension wrote at a site the way the host's CPU would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/addresses.h"
#include "host/frame.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/services.h"
#include "patch_forms.h"

namespace tess::sim {

using host::Addr;
using host::HostFrame;

// Address map of the simulated process.
inline constexpr Addr kHostImageBase = host::kHostImageBase;  // 0x400000
inline constexpr Addr kHostImageEnd = 0x00600000;             // past every host address used
inline constexpr Addr kStackBase = 0x00180000;
inline constexpr Addr kStackTop = 0x00200000;
inline constexpr Addr kScratchStackBase = 0x00280000;
inline constexpr Addr kScratchStackTop = 0x00290000;

class SimMemory final : public host::HostMemory {
public:
    struct WriteRecord {
        Addr addr;
        uint32_t size;
    };

    // Adds a zero-filled region. Regions must not overlap.
    void Map(Addr base, uint32_t size);
    bool Contains(Addr a, std::size_t n) const override;

    // Test set-up: bytes the host had, stored without entering the write log.
    void Seed(Addr a, std::span<const uint8_t> bytes);
    void Seed(Addr a, std::initializer_list<uint8_t> bytes) { Seed(a, std::span<const uint8_t>(bytes.begin(), bytes.size())); }
    void Seed32(Addr a, uint32_t v);
    void SeedFloat(Addr a, float v);
    void SeedString(Addr a, std::string_view text);  // with its NUL
    // Bytes as they are now; unmapped bytes read as 0 (no fault).
    std::vector<uint8_t> Peek(Addr a, std::size_t n) const;
    uint32_t Peek32(Addr a) const;
    // As Peek, into the caller's bytes.
    void PeekInto(Addr a, uint8_t* out, std::size_t n) const;

    // Every write the extension made into the host image (not the stack or its own image).
    const std::vector<WriteRecord>& Writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }
    // True when a logged write touched some byte of [a, a + n).
    bool Written(Addr a, uint32_t n = 1) const;

protected:
    void DoRead(Addr a, void* out, std::size_t n) override;
    void DoWrite(Addr a, const void* in, std::size_t n) override;

private:
    struct Region {
        Addr base;
        uint32_t size;
        std::vector<uint8_t> bytes;
    };
    Region* Find(Addr a, std::size_t n);
    const Region* Find(Addr a, std::size_t n) const;

    std::vector<Region> regions_;
    std::vector<WriteRecord> writes_;
    // For each 64 KiB of the address space, the region that covers all of it (index + 1),
    // or 0: a lookup by table rather than by search, since every host access goes here.
    static constexpr unsigned kGranuleShift = 16;
    std::vector<uint8_t> granules_ = std::vector<uint8_t>(std::size_t{1} << (32 - kGranuleShift));
};

// One call of a host routine as the fake saw it.
struct SimCall {
    Addr routine = 0;
    uint32_t ecx = 0;
    std::vector<uint32_t> args;  // in C order
};

class FakeRoutine {
public:
    std::string name;
    uint8_t argCount = 0;
    host::Cleanup cleanup = host::Cleanup::Caller;
    bool floatResult = false;
    bool known = false;  // a routine with a fixed convention; otherwise the caller's is used

    // What the routine gives: a callback wins over queued results, which win over the
    // fixed result.
    void SetResult(uint32_t v) { result_ = v; }
    void SetFloatResult(float v) { floatResultValue_ = v; }
    void QueueResults(std::initializer_list<uint32_t> vs) { queue_.insert(queue_.end(), vs); }
    void QueueFloatResults(std::initializer_list<float> vs) { floatQueue_.insert(floatQueue_.end(), vs); }
    // The callback may change the frame (registers, memory); its value is the result.
    void SetCallback(std::function<uint32_t(const SimCall&, HostFrame&)> cb) { callback_ = std::move(cb); }
    void SetFloatCallback(std::function<float(const SimCall&, HostFrame&)> cb) { floatCallback_ = std::move(cb); }

    const std::vector<SimCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

private:
    friend class SimHost;
    uint32_t result_ = 0;
    float floatResultValue_ = 0.0f;
    std::deque<uint32_t> queue_;
    std::deque<float> floatQueue_;
    std::function<uint32_t(const SimCall&, HostFrame&)> callback_;
    std::function<float(const SimCall&, HostFrame&)> floatCallback_;
    std::vector<SimCall> calls_;
};

// A patch found at a site.
struct DecodedSite {
    PatchForm form = PatchForm::PushRet;
    Addr handler = 0;
    Addr returnAddr = 0;  // call form: R; call target: the address after the call
};

struct RunResult {
    bool entered = false;  // a patch entering a handler was found and run
    PatchForm form = PatchForm::PushRet;
    Addr handler = 0;
    Addr continuation = 0;
    HostFrame before;  // the frame at the site
    HostFrame after;   // the frame when the handler left
};

class SimHost final : public host::HostServices {
public:
    // Maps the host image, the stacks and the extension image at the given base, and binds
    // itself as the extension's host.
    explicit SimHost(Addr extensionBase = host::ExtensionImage::kPreferredBase);
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    SimMemory& Mem() { return mem_; }

    // A frame at the site: registers 0, ESP and EBP inside the host stack with room
    // above for the routine's arguments.
    static HostFrame NewFrame();

    // Decodes the patch at a site (null when none that enters a handler is there).
    std::optional<DecodedSite> Decode(Addr site) const;
    // Enters the handler of the patch at the site as the host reaches it with `frame`;
    // the frame is updated to the handler's exit state.
    RunResult Run(Addr site, HostFrame& frame);
    // The host calls a routine whose entry is patched: pushes the arguments (C order)
    // and the return address, then runs the site.
    RunResult RunAsCall(Addr site, Addr returnAddr, std::initializer_list<uint32_t> args, HostFrame& frame);

    // The fake at a routine address (created on first use).
    FakeRoutine& Routine(Addr addr);
    // All routine calls in order.
    const std::vector<SimCall>& Calls() const { return calls_; }
    void ClearCalls();
    // Off: calls are no longer recorded (here or per routine); results and callbacks work
    // as before. For long runs that never look at the calls. On by default.
    void SetRecordCalls(bool on) { record_ = on; }
    // Callees do not keep ECX and EDX (as on the real host); on by default.
    void SetClobberScratchRegisters(bool on) { clobber_ = on; }
    static constexpr uint32_t kClobberEcx = 0xCCCC0001;
    static constexpr uint32_t kClobberEdx = 0xCCCC0002;

    // A further extension copy (the loaded shared library) whose handlers Run may enter.
    void AddPort(const host::ExtensionPort* port);

    // HostServices
    host::HostMemory& Memory() override { return mem_; }
    void CallRoutine(Addr routine, HostFrame& frame, const host::RoutineCall& how) override;
    Addr ExtensionImageBase() const override { return extensionBase_; }
    uint32_t ExtensionImageSize() const override { return host::ExtensionImage::kSize; }
    Addr ScratchStackTop() const override { return kScratchStackTop; }
    void SetExceptionChainHead(Addr head) override { exceptionChainHead_ = head; }

    // The thread's exception-chain head (FS:[0]) as the extension last set it; a test
    // puts the host's own there first.
    Addr ExceptionChainHead() const { return exceptionChainHead_; }
    void SeedExceptionChainHead(Addr head) { exceptionChainHead_ = head; }

  private:
    const host::ExtensionPort* PortFor(Addr handler) const;
    uint32_t Enter(Addr handler, HostFrame& frame);
    void RunFake(Addr routine, HostFrame& frame, const host::RoutineCall& how);

    SimMemory mem_;
    Addr extensionBase_;
    std::vector<const host::ExtensionPort*> ports_;
    std::map<Addr, FakeRoutine> routines_;
    std::vector<SimCall> calls_;
    // Reused call records while recording is off, one per nesting level of fakes;
    std::deque<SimCall> scratchCalls_;  // references stay valid as it grows
    std::size_t fakeDepth_ = 0;
    bool record_ = true;
    bool clobber_ = true;
    int depth_ = 0;
    Addr exceptionChainHead_ = 0xffffffff;
};

}  // namespace tess::sim
