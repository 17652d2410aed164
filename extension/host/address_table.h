// HostAddressTable: the host addresses through which handlers leave (continuations) and
// the host routines they call. Every entry is set once and never changes; the table is
// what a handler's absolute transfer goes through, and what tests inspect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/types.h"

namespace tess::host {

// A named host address, declared as a constant next to the handler that uses it:
//   inline constexpr HostAddress kFooNext{"FooNext", 0x4431e3};
struct HostAddress {
    std::string_view name;
    Addr addr;
    constexpr operator Addr() const { return addr; }
};

// One continuation or routine address of a handler (owner), numbered from 0.
struct HostAddressEntry {
    std::string_view owner;
    uint8_t index;
    Addr addr;
};

class HostAddressTable {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Adds an entry once; the same (owner, index, addr) again is ignored. False when the
    // table is full or the (owner, index) already holds another address.
    bool Add(std::string_view owner, uint8_t index, Addr addr);
    // The address, or 0.
    Addr Find(std::string_view owner, uint8_t index = 0) const;
    std::span<const HostAddressEntry> Entries() const { return {entries_, count_}; }
    void Clear() { count_ = 0; }

private:
    HostAddressEntry entries_[kCapacity] = {};
    std::size_t count_ = 0;
};

HostAddressTable& AddressTable();

}  // namespace tess::host
