/*
 * Simulates a 32-bit host process so extension patches can be exercised without the real program.
 * SimMemory keeps mapped byte regions, finds them through a per-granule index with a linear search
 * as fallback, and logs every write that lands in the host image. SimHost maps the image, two
 * stacks and the extension image, then binds itself as the host. Run decodes the patch bytes at a
 * site into a handler, pushes a return address for the call forms, and enters the handler through
 * the port that claims it. Host routines that handlers call go through CallRoutine: a patched
 * entry re-enters the extension, otherwise RunFake logs the call and returns a scripted result.
 */
#include "hostsim/sim_host.h"

#include <algorithm>
#include <cstring>

namespace tess::sim {

namespace {

// Most accesses are one 32-bit value: a copy of a known size is inlined rather than a
// call into the sanitizer's memcpy.
void CopyBytes(void* to, const void* from, std::size_t n) {
    if (n == 4) std::memcpy(to, from, 4);
    else if (n != 0) std::memcpy(to, from, n);  // an empty vector's data may be null
}

}  // namespace

// ---- SimMemory ------------------------------------------------------------------------

void SimMemory::Map(Addr base, uint32_t size) {
    // The granule table stores a 1-based region index in a uint8_t, so it can name at most 255
    // regions. Only granules lying wholly inside the region are marked. With a shift of 12, base
    // 0x1800 and size 0x3000 mark granules 2 and 3; granule 4 would end at 0x5000, past 0x4800.
    // Granules left unmarked fall back to the search in Find.
    regions_.push_back(Region{base, size, std::vector<uint8_t>(size)});
    if (regions_.size() > 255) return;  // found by search only
    const uint64_t end = uint64_t{base} + size;
    for (uint64_t g = (uint64_t{base} + (1u << kGranuleShift) - 1) >> kGranuleShift;
         ((g + 1) << kGranuleShift) <= end; ++g)
        granules_[g] = static_cast<uint8_t>(regions_.size());
}

const SimMemory::Region* SimMemory::Find(Addr a, std::size_t n) const {
    auto holds = [a, n](const Region& r) {
        // The sums are widened to 64 bits so that a range reaching the top of the 32-bit space
        // cannot wrap around and pass the check.
        return a >= r.base && uint64_t{a} + n <= uint64_t{r.base} + r.size;
    };
    // A granule hit still has to pass the range check, because the access may run past that
    // region's end. Misses fall through to the scan, which picks the first region in mapping
    // order.
    if (const uint8_t g = granules_[a >> kGranuleShift]; g != 0 && holds(regions_[g - 1])) return &regions_[g - 1];
    for (const Region& r : regions_)
        if (holds(r)) return &r;
    return nullptr;
}

SimMemory::Region* SimMemory::Find(Addr a, std::size_t n) {
    return const_cast<Region*>(static_cast<const SimMemory*>(this)->Find(a, n));
}

bool SimMemory::Contains(Addr a, std::size_t n) const { return Find(a, n) != nullptr; }

void SimMemory::DoRead(Addr a, void* out, std::size_t n) {
    // The whole range must lie inside one mapped region, since r is dereferenced without a check.
    const Region* r = Find(a, n);
    CopyBytes(out, r->bytes.data() + (a - r->base), n);
}

void SimMemory::DoWrite(Addr a, const void* in, std::size_t n) {
    Region* r = Find(a, n);
    CopyBytes(r->bytes.data() + (a - r->base), in, n);
    // Only writes into the host image are logged, and Written later answers from this log.
    if (a >= kHostImageBase && a < kHostImageEnd) writes_.push_back(WriteRecord{a, static_cast<uint32_t>(n)});
}

void SimMemory::Seed(Addr a, std::span<const uint8_t> bytes) {
    // Seeding bypasses the write log. An unmapped range is recorded as a Write fault instead of
    // being dereferenced.
    if (Region* r = Find(a, bytes.size())) std::copy(bytes.begin(), bytes.end(), r->bytes.begin() + (a - r->base));
    else RecordFault(host::FaultKind::Write, a, static_cast<uint32_t>(bytes.size()));
}

void SimMemory::Seed32(Addr a, uint32_t v) {
    // The value is stored little-endian, so 0x11223344 becomes the bytes 44 33 22 11.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Seed(a, b);
}

void SimMemory::SeedFloat(Addr a, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Seed32(a, bits);
}

void SimMemory::SeedString(Addr a, std::string_view text) {
    // A NUL is appended, so the host reads a C string of text.size() + 1 bytes.
    std::vector<uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    Seed(a, b);
}

void SimMemory::PeekInto(Addr a, uint8_t* out, std::size_t n) const {
    if (const Region* r = Find(a, n)) {
        CopyBytes(out, r->bytes.data() + (a - r->base), n);
        return;
    }
    // Straddles an edge of the mapped memory: byte by byte, the unmapped ones 0.
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte is looked up on its own, so a range spanning two adjacent regions still reads
        // both.
        const Region* b = Find(a + static_cast<Addr>(i), 1);
        out[i] = b ? b->bytes[a + i - b->base] : 0;
    }
}

std::vector<uint8_t> SimMemory::Peek(Addr a, std::size_t n) const {
    std::vector<uint8_t> out(n);
    PeekInto(a, out.data(), n);
    return out;
}

uint32_t SimMemory::Peek32(Addr a) const {
    uint8_t b[4];
    PeekInto(a, b, 4);
    // b[3] is widened first so that shifting it by 24 cannot overflow int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

bool SimMemory::Written(Addr a, uint32_t n) const {
    return std::any_of(writes_.begin(), writes_.end(), [&](const WriteRecord& w) {
        // This is a half-open overlap test. A 4-byte write at 0x100 matches a query at 0x103 of
        // length 1, because 0x100 < 0x104 and 0x103 < 0x104.
        return uint64_t{w.addr} < uint64_t{a} + n && uint64_t{a} < uint64_t{w.addr} + w.size;
    });
}

// ---- SimHost --------------------------------------------------------------------------

SimHost::SimHost(Addr extensionBase) : extensionBase_(extensionBase) {
    mem_.Map(kHostImageBase, kHostImageEnd - kHostImageBase);
    mem_.Map(kStackBase, kStackTop - kStackBase);
    mem_.Map(kScratchStackBase, kScratchStackTop - kScratchStackBase);
    mem_.Map(extensionBase_, host::ExtensionImage::kSize);
    // The port returned by binding is the first one, so PortFor tries it before any added later.
    ports_.push_back(host::BindHost(this));
}

SimHost::~SimHost() {
    // The binding is cleared only while it still points at this host.
    if (host::BoundHost() == this) host::BindHost(nullptr);
}

void SimHost::AddPort(const host::ExtensionPort* port) {
    // Null and duplicate ports are ignored.
    if (port && std::find(ports_.begin(), ports_.end(), port) == ports_.end()) ports_.push_back(port);
}

HostFrame SimHost::NewFrame() {
    HostFrame f;
    f.esp = kStackTop - 0x1000;
    f.ebp = kStackTop - 0x800;
    return f;
}

const host::ExtensionPort* SimHost::PortFor(Addr handler) const {
    for (const host::ExtensionPort* p : ports_)
        if (p->isHandler(handler)) return p;
    return nullptr;
}

std::optional<DecodedSite> SimHost::Decode(Addr site) const {
    uint8_t b[12];
    mem_.PeekInto(site, b, sizeof b);
    auto le = [&b](std::size_t i) {
        return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24);
    };
    auto handler = [this](Addr h) { return PortFor(h) != nullptr; };

    // Patterns are tried in this order, and each needs its target to be a real handler. NOP, PUSH
    // ret, PUSH handler, RET is a Call form, with the return address at byte 2.
    if (b[0] == 0x90 && b[1] == 0x68 && b[6] == 0x68 && b[11] == 0xC3 && handler(le(7)))
        return DecodedSite{PatchForm::Call, le(7), le(2)};
    if (b[0] == 0x90 && b[1] == 0x68 && b[6] == 0xC3 && handler(le(2))) return DecodedSite{PatchForm::Entry, le(2), 0};
    // Jump displacements count from the end of the JMP. For example, E9 FB 0F 00 00 at 0x1000
    // targets 0x1000 + 5 + 0xFFB = 0x2000.
    if (b[0] == 0x90 && b[1] == 0xE9 && b[6] == 0xC3 && handler(site + 6 + le(2)))
        return DecodedSite{PatchForm::NopJumpRet, site + 6 + le(2), 0};
    if (b[0] == 0x68 && b[5] == 0xC3 && handler(le(1))) return DecodedSite{PatchForm::PushRet, le(1), 0};
    if (b[0] == 0xE9 && handler(site + 5 + le(1))) return DecodedSite{PatchForm::Jump, site + 5 + le(1), 0};
    uint8_t before = 0;
    // A preceding E8 means the site is the operand of a CALL, so the call returns to the byte
    // after the operand.
    mem_.PeekInto(site - 1, &before, 1);
    if (before == 0xE8 && handler(site + 4 + le(0)))
        return DecodedSite{PatchForm::CallTarget, site + 4 + le(0), site + 4};
    // As a last resort, the four bytes are read as an absolute handler address, such as a
    // jump-table entry.
    if (handler(le(0))) return DecodedSite{PatchForm::CaseSlot, le(0), 0};
    return std::nullopt;
}

uint32_t SimHost::Enter(Addr handler, HostFrame& frame) {
    const host::ExtensionPort* p = PortFor(handler);
    if (!p) {
        // The returned continuation of 0 is meaningful only together with the recorded NotAHandler
        // fault.
        mem_.RecordFault(host::FaultKind::NotAHandler, handler, 0);
        return 0;
    }
    return p->enter(handler, frame);
}

RunResult SimHost::Run(Addr site, HostFrame& frame) {
    RunResult r;
    r.before = frame;
    const auto d = Decode(site);
    if (!d) {
        r.after = frame;
        return r;
    }
    r.entered = true;
    r.form = d->form;
    r.handler = d->handler;
    // The call forms push their return address as the CPU's CALL or the patch's PUSH would.
    if (d->form == PatchForm::Call || d->form == PatchForm::CallTarget) frame.Push(d->returnAddr);
    r.continuation = Enter(d->handler, frame);
    r.after = frame;
    return r;
}

RunResult SimHost::RunAsCall(Addr site, Addr returnAddr, std::initializer_list<uint32_t> args, HostFrame& frame) {
    // Arguments are pushed last to first, so the first one sits just above the return address, at
    // esp + 4, where RunFake reads it.
    for (auto it = args.end(); it != args.begin();) frame.Push(*--it);
    frame.Push(returnAddr);
    return Run(site, frame);
}

FakeRoutine& SimHost::Routine(Addr addr) {
    // On first use, a routine takes its argument count, cleanup and result kind from the host
    // routine table when the address is listed there.
    auto [it, fresh] = routines_.try_emplace(addr);
    if (fresh) {
        FakeRoutine& r = it->second;
        if (const host::RoutineInfo* info = host::FindHostRoutine(addr)) {
            r.name = std::string(info->name);
            r.argCount = info->argCount;
            r.cleanup = info->cleanup;
            r.floatResult = info->floatResult;
            r.known = true;
        }
    }
    return it->second;
}

void SimHost::ClearCalls() {
    calls_.clear();
    for (auto& [addr, r] : routines_) r.ClearCalls();
}

void SimHost::CallRoutine(Addr routine, HostFrame& frame, const host::RoutineCall& how) {
    // A routine whose entry the extension patched runs the handler first; a handler that
    // goes on into the routine's own code (not straight back to the caller) lets the
    // routine's body, the fake, finish the call.
    const Addr returnAddr = mem_.Read32(frame.esp);
    // Every entering form opens with a NOP, a PUSH or a JMP; unpatched entries skip the decoding.
    uint8_t first = 0;
    mem_.PeekInto(routine, &first, 1);
    // Patched entries may call routines that are themselves patched, so re-entry stops after 16
    // nested levels. Only entering forms qualify; a Call, CallTarget or CaseSlot pattern at an
    // entry runs the fake.
    if (depth_ < 16 && (first == 0x90 || first == 0x68 || first == 0xE9)) {
        if (const auto d = Decode(routine);
            d && (d->form == PatchForm::Entry || d->form == PatchForm::NopJumpRet || d->form == PatchForm::PushRet ||
                  d->form == PatchForm::Jump)) {
            ++depth_;
            const Addr cont = Enter(d->handler, frame);
            --depth_;
            // A continuation equal to the caller's return address means the handler finished the
            // call itself, so the fake is skipped.
            if (cont == returnAddr) return;
        }
    }
    RunFake(routine, frame, how);
}

void SimHost::RunFake(Addr routine, HostFrame& frame, const host::RoutineCall& how) {
    FakeRoutine& r = Routine(routine);
    // Table data overrides the caller's description, but only for known routines.
    const uint32_t argCount = r.known ? r.argCount : how.argCount;
    const host::Cleanup cleanup = r.known ? r.cleanup : how.cleanup;

    SimCall recorded;
    // Without recording, each nesting level reuses its own scratch record, so a nested call does
    // not overwrite the record an outer callback still holds.
    if (!record_ && scratchCalls_.size() <= fakeDepth_) scratchCalls_.resize(fakeDepth_ + 1);
    SimCall& call = record_ ? recorded : scratchCalls_[fakeDepth_];
    call.routine = routine;
    call.ecx = frame.ecx;
    call.args.clear();
    for (uint32_t i = 0; i < argCount; ++i) call.args.push_back(mem_.Read32(frame.esp + 4 + 4 * i));
    if (record_) {
        r.calls_.push_back(call);
        calls_.push_back(call);
    }
    // A callback may call into the extension, which calls the host again.
    struct Nest {
        std::size_t& depth;
        explicit Nest(std::size_t& d) : depth(++d) {}
        ~Nest() { --depth; }
    } nest(fakeDepth_);

    // The result comes from the callback first, then from the queue, whose front is consumed, and
    // otherwise from the fixed value.
    if (r.floatResult) {
        float v = r.floatResultValue_;
        if (r.floatCallback_) v = r.floatCallback_(call, frame);
        else if (!r.floatQueue_.empty()) {
            v = r.floatQueue_.front();
            r.floatQueue_.pop_front();
        }
        frame.st0 = v;
    } else {
        uint32_t v = r.result_;
        if (r.callback_) v = r.callback_(call, frame);
        else if (!r.queue_.empty()) {
            v = r.queue_.front();
            r.queue_.pop_front();
        }
        frame.eax = v;
    }
    if (clobber_) {
        // ecx and edx get fixed values, so extension code that expects them to survive the call
        // sees them changed.
        frame.ecx = kClobberEcx;
        frame.edx = kClobberEdx;
    }
    // The pop removes the return address and, when the callee cleans up, the arguments too: three
    // arguments add 12 bytes.
    frame.Ret(cleanup == host::Cleanup::Pops ? 4 * argCount : 0);
}

}  // namespace tess::sim
