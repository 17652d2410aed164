#include "allocation_counter.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESS_ASAN 1
#endif
#endif

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TESS_ASAN
// The sanitizer runtime's hook entry (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace {

thread_local bool tCounting = false;
thread_local std::size_t tCount = 0;
thread_local bool tInside = false;  // inside the counter; its own allocations are not counted
thread_local int tPaused = 0;

// The GL implementation's modules: what they allocate for themselves is theirs.
bool IsGlModule(const char* path) {
    static const char* const kNames[] = {"_dri.so", "libgallium", "libGL.so",      "libGLX",
                                         "libEGL",  "libglapi",   "libGLdispatch", "libOpenGL",
                                         "libLLVM", "libvulkan",  "libxshmfence",  "libdrm"};
    for (const char* name : kNames)
        if (std::strstr(path, name)) return true;
    return false;
}

// A function of the simulated host (namespace tess::sim), by its exported symbol: the
// program must export its symbols (-rdynamic) for this to see them. The symbol's extent is
// checked, so a function without an exported symbol is never taken for its neighbour.
bool InSimulatedHost(void* pc) {
    Dl_info info{};
    void* entry = nullptr;
    if (!dladdr1(pc, &info, &entry, RTLD_DL_SYMENT) || !info.dli_sname || !entry) return false;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const auto at = reinterpret_cast<uintptr_t>(pc), start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return at >= start && at < start + symbol->st_size &&
           std::strstr(info.dli_sname, "N4tess3sim") != nullptr;
}

// Where each code address was found, kept: looking symbols up is slow and the same few
// call sites allocate again and again. A full table just looks up afresh.
enum class Origin : uint8_t { kUnknown, kOurs, kOutside };
struct OriginEntry {
    void* pc = nullptr;
    Origin origin = Origin::kUnknown;
};
thread_local OriginEntry tOrigins[8192];

Origin OriginOf(void* pc) {
    const auto slot = (reinterpret_cast<uintptr_t>(pc) >> 2) % 8192;
    for (std::size_t probe = 0; probe < 16; ++probe) {
        OriginEntry& e = tOrigins[(slot + probe) % 8192];
        if (e.pc == pc) return e.origin;
        if (e.pc == nullptr) {
            Dl_info info{};
            const bool gl = dladdr(pc, &info) && info.dli_fname && IsGlModule(info.dli_fname);
            e.origin = gl || InSimulatedHost(pc) ? Origin::kOutside : Origin::kOurs;
            e.pc = pc;
            return e.origin;
        }
    }
    Dl_info info{};
    const bool gl = dladdr(pc, &info) && info.dli_fname && IsGlModule(info.dli_fname);
    return gl || InSimulatedHost(pc) ? Origin::kOutside : Origin::kOurs;
}

// What the GL implementation or the simulated host (the closed host's stand-in) allocate
// for themselves is theirs, not the code under test's.
bool FromOutside() {
    void* frames[48];
    const int n = backtrace(frames, 48);
    for (int i = 1; i < n; ++i)
        if (OriginOf(frames[i]) == Origin::kOutside) return true;
    return false;
}

// With TESS_ALLOCATION_TRACE=n set, counted allocations n to n + 19 print where they come
// from, to find what allocates in a frame.
void Trace() {
    static const char* const wanted = std::getenv("TESS_ALLOCATION_TRACE");
    if (!wanted) return;
    const std::size_t first = std::strtoul(wanted, nullptr, 10);
    if (tCount < first || tCount >= first + 20) return;
    void* frames[24];
    const int n = backtrace(frames, 24);
    static const char kLine[] = "---- counted allocation\n";
    std::fwrite(kLine, 1, sizeof kLine - 1, stderr);
    backtrace_symbols_fd(frames, n, 2);
}

inline void Note() {
    if (!tCounting || tInside || tPaused > 0) return;
    tInside = true;
    if (!FromOutside()) {
        ++tCount;
        Trace();
    }
    tInside = false;
}

}  // namespace

#ifdef TESS_ASAN

// Every allocation of AddressSanitizer's allocator: malloc and its kin, and operator new.
extern "C" void TessOnAllocation(const volatile void*, std::size_t) { Note(); }
extern "C" void TessOnFree(const volatile void*) {}

namespace {
[[maybe_unused]] const int kHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(TessOnAllocation, TessOnFree);
}  // namespace

#else

// glibc's own entries behind the public names, so that every allocation of the program
// passes here (operator new allocates through malloc).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    Note();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    Note();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    Note();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    Note();
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

#endif

namespace tess::testing {

AllocationCount::AllocationCount() {
    // The unwinder loads on first use; that happens here, before counting.
    void* frames[4];
    backtrace(frames, 4);
    tCount = 0;
    tCounting = true;
}

AllocationCount::~AllocationCount() { tCounting = false; }

std::size_t AllocationCount::Count() const { return tCount; }

AllocationPause::AllocationPause() { ++tPaused; }

AllocationPause::~AllocationPause() { --tPaused; }

}  // namespace tess::testing
