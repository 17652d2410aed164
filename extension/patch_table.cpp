/*
 * Keeps patch records in a fixed array in write order; Patches() holds the one shared table.
 */
#include "patch_table.h"

namespace tess {

bool PatchTable::Add(const PatchRecord& r) {
    if (count_ == kCapacity) return false;
    records_[count_++] = r;
    return true;
}

const PatchRecord* PatchTable::Find(Addr site) const {
    // The backward scan makes the newest record at a site win.
    for (std::size_t i = count_; i-- > 0;)
        if (records_[i].site == site) return &records_[i];
    return nullptr;
}

PatchTable& Patches() {
    static PatchTable table;
    return table;
}

}  // namespace tess
