#include "tess/name_index.h"

#include <exception>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

namespace tess {

namespace {

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDu;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53u;
    return x ^ (x >> 33);
}

// Something of this moment and process, for a system without a random source.
uint64_t Moment() {
#if defined(_WIN32)
    // Functions the oldest supported Windows has; the C++ clocks import newer ones.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) ^ (uint64_t{GetCurrentProcessId()} << 40) ^
           GetTickCount();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

uint64_t MakeSeed() {
    uint64_t seed = Mix(Moment() ^ reinterpret_cast<uintptr_t>(&seed));
    try {
        std::random_device device;
        seed ^= (uint64_t{device()} << 32) | device();
    } catch (const std::exception&) {
    }
    return Mix(seed);
}

}  // namespace

uint64_t ProcessNameHashSeed() {
    static const uint64_t seed = MakeSeed();
    return seed;
}

}  // namespace tess
