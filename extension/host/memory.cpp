/*
 * Puts bounds checks, zero-filled failed reads, little-endian encoding and fault recording in
 * front of a backend that supplies only Contains, DoRead and DoWrite. Every typed read and write
 * comes down to ReadBytes or WriteBytes. A write is judged by whether the fault count moved, since
 * the backend records its own write failures. Until a host is bound, Memory() returns a NoMemory
 * on which every access faults.
 */
#include "host/memory.h"

#include <algorithm>
#include <cstring>

#include "host/services.h"

namespace tess::host {

void HostMemory::RecordFault(FaultKind kind, Addr a, uint32_t size) {
    // Only the latest fault is kept; earlier ones remain only in the count.
    ++faultCount_;
    lastFault_ = Fault{kind, a, size};
}

bool HostMemory::ReadBytes(Addr a, void* out, std::size_t n) {
    if (n == 0) return true;
    // The whole range is checked first, so a read is never partly done.
    if (!Contains(a, n)) {
        std::memset(out, 0, n);
        RecordFault(FaultKind::Read, a, static_cast<uint32_t>(n));
        return false;
    }
    DoRead(a, out, n);
    return true;
}

bool HostMemory::WriteBytes(Addr a, const void* in, std::size_t n) {
    if (n == 0) return true;
    if (!Contains(a, n)) {
        RecordFault(FaultKind::Write, a, static_cast<uint32_t>(n));
        return false;
    }
    // DoWrite returns nothing, so success is judged by the fault count staying unchanged.
    const uint32_t before = faultCount_;
    DoWrite(a, in, n);
    return faultCount_ == before;
}

uint8_t HostMemory::Read8(Addr a) {
    uint8_t v = 0;
    ReadBytes(a, &v, 1);
    return v;
}

uint16_t HostMemory::Read16(Addr a) {
    uint8_t b[2];
    ReadBytes(a, b, 2);
    // On a fault ReadBytes has zeroed both bytes, so the result is 0.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t HostMemory::Read32(Addr a) {
    uint8_t b[4];
    ReadBytes(a, b, 4);
    // The bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

float HostMemory::ReadFloat(Addr a) {
    uint32_t bits = Read32(a);
    float f;
    // memcpy copies the bits without breaking aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

bool HostMemory::Write8(Addr a, uint8_t v) { return WriteBytes(a, &v, 1); }

bool HostMemory::Write16(Addr a, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return WriteBytes(a, b, 2);
}

bool HostMemory::Write32(Addr a, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return WriteBytes(a, b, 4);
}

bool HostMemory::WriteFloat(Addr a, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Write32(a, bits);
}

std::string HostMemory::ReadCString(Addr a, std::size_t maxLen) {
    // In runs that end at a page boundary: one look-up a run rather than one a character
    // (on Windows an unkept address is asked of the system).
    constexpr std::size_t kRun = 128;
    std::string s;
    std::size_t i = 0;
    while (i < maxLen) {
        const Addr at = a + static_cast<Addr>(i);
        // An address that wrapped past 4 GiB comes out smaller than the start.
        if (at < a) {  // wrapped past 4 GiB
            RecordFault(FaultKind::Read, at, 1);
            break;
        }
        // At 0x1FF0, toPage is 16, so no run crosses a page boundary and a single Contains check
        // covers it.
        const std::size_t toPage = 4096 - (at & 4095);
        const std::size_t n = std::min({maxLen - i, kRun, toPage});
        char run[kRun];
        // A fully mapped run costs one backend read, and memchr finds the terminator in it.
        if (Contains(at, n)) {
            DoRead(at, run, n);
            const auto* nul = static_cast<const char*>(std::memchr(run, 0, n));
            s.append(run, nul ? static_cast<std::size_t>(nul - run) : n);
            if (nul) break;
            i += n;
            continue;
        }
        // The mapped memory ends inside this run: up to the fault byte by byte.
        for (std::size_t k = 0; k < n; ++k) {
            uint8_t c = 0;
            // The first unmapped byte records a Read fault through ReadBytes, and the text read so
            // far is returned.
            if (!ReadBytes(at + static_cast<Addr>(k), &c, 1) || c == 0) return s;
            s.push_back(static_cast<char>(c));
        }
        i += n;
    }
    return s;
}

bool HostMemory::WriteCString(Addr a, std::string_view text, std::size_t capacity) {
    if (capacity == 0) return false;
    // With capacity 4 and text "hello", "hel" and a NUL are written.
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // The range checked includes the NUL byte.
    if (!Contains(a, n + 1)) {
        RecordFault(FaultKind::Write, a, static_cast<uint32_t>(n + 1));
        return false;
    }
    const uint32_t before = faultCount_;
    DoWrite(a, text.data(), n);
    const uint8_t nul = 0;
    // The NUL is written only after the characters were written without a fault.
    if (faultCount_ == before) DoWrite(a + static_cast<Addr>(n), &nul, 1);
    return faultCount_ == before;
}

namespace {

// Stands in until a host is bound: nothing is mapped.
class NoMemory final : public HostMemory {
public:
    // Since no range is mapped, every write fails and every read gives zeros.
    bool Contains(Addr, std::size_t) const override { return false; }

protected:
    void DoRead(Addr, void*, std::size_t) override {}
    void DoWrite(Addr, const void*, std::size_t) override {}
};

}  // namespace

HostMemory& Memory() {
    static NoMemory none;
    HostServices* host = BoundHost();
    // The host is looked up on each call, so the result follows any later BindHost.
    return host ? host->Memory() : none;
}

}  // namespace tess::host
