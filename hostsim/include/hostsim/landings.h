// Where launched host code comes back: a landing at each expected continuation, shared by
// the machine hosts of the 32-bit Linux build and of the Windows stand-in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/types.h"
#include "patch_forms.h"

namespace tess::sim {

// The landings placed and the host bytes they replaced.
struct PlacedLandings {
    std::vector<host::Addr> at;               // sorted
    std::vector<std::vector<uint8_t>> saved;  // the 5 bytes at each, as they were
    std::vector<host::Addr> traps;            // those that are an INT3
};

// A CALL to `stub` at every continuation (its return address names the place), or an INT3
// where the next landing follows within five bytes. `machine` has Peek(addr, n),
// Seed(addr, {bytes}) and Seed32(addr, value).
template <class Machine>
PlacedLandings PlaceLandings(Machine& machine, std::vector<host::Addr> landings, host::Addr stub) {
    PlacedLandings p;
    std::sort(landings.begin(), landings.end());
    p.at = landings;
    for (std::size_t i = 0; i < landings.size(); ++i) {
        const host::Addr at = landings[i];
        p.saved.push_back(machine.Peek(at, 5));
        if (i + 1 < landings.size() && landings[i + 1] - at < 5) {
            machine.Seed(at, {0xCC});
            p.traps.push_back(at);
            continue;
        }
        machine.Seed(at, {0xE8});
        machine.Seed32(at + 1, Rel32(at + 5, stub));
    }
    return p;
}

// Puts the host's bytes back, the last placed first.
template <class Machine>
void RemoveLandings(Machine& machine, const PlacedLandings& p) {
    for (std::size_t i = p.at.size(); i-- > 0;) machine.Seed(p.at[i], p.saved[i]);
}

}  // namespace tess::sim
