/*
 * A fixed-capacity table searched linearly; AddressTable returns a single process-wide instance
 * created on first use.
 */
#include "host/address_table.h"

namespace tess::host {

bool HostAddressTable::Add(std::string_view owner, uint8_t index, Addr addr) {
    for (std::size_t i = 0; i < count_; ++i) {
        // An existing (owner, index) is never added twice; the call succeeds only if the address
        // matches.
        if (entries_[i].owner == owner && entries_[i].index == index) return entries_[i].addr == addr;
    }
    if (count_ == kCapacity) return false;
    entries_[count_++] = HostAddressEntry{owner, index, addr};
    return true;
}

Addr HostAddressTable::Find(std::string_view owner, uint8_t index) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (entries_[i].owner == owner && entries_[i].index == index) return entries_[i].addr;
    // 0 stands for not found.
    return 0;
}

HostAddressTable& AddressTable() {
    static HostAddressTable table;
    return table;
}

}  // namespace tess::host
