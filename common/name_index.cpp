#include "tess/name_index.h"

#include <chrono>
#include <exception>
#include <random>

namespace tess {

namespace {

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDu;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53u;
    return x ^ (x >> 33);
}

uint64_t MakeSeed() {
    // The clock and an address of this run stand in when the system has no random source.
    uint64_t seed = Mix(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        reinterpret_cast<uintptr_t>(&seed));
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
