// PatchTable: the record of every patch written into the host, in the order written.
// The attach order is visible here, and the demo host lists it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/types.h"
#include "patch_forms.h"

namespace tess {

struct PatchRecord {
    Addr site = 0;
    uint32_t length = 0;
    PatchForm form = PatchForm::Value;
    Addr handler = 0;  // the handler's image address, 0 for forms without one
    std::string_view name{};
    std::array<Addr, 3> continuations{};
    host::RegMask changes = 0;
    Install install = Install::Attach;
    host::Handler covered = nullptr;  // the covered host instructions (PatchSite::covered)
};

class PatchTable {
public:
    static constexpr std::size_t kCapacity = 1024;

    // False (and nothing kept) when full.
    bool Add(const PatchRecord& r);
    std::span<const PatchRecord> Records() const { return {records_, count_}; }
    // The last record written at a site, or null.
    const PatchRecord* Find(Addr site) const;
    void Clear() { count_ = 0; }

private:
    PatchRecord records_[kCapacity] = {};
    std::size_t count_ = 0;
};

PatchTable& Patches();

}  // namespace tess
