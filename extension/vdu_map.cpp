#include "vdu_map.h"

#include <optional>
#include <string>

#include "config_reader.h"
#include "patch_forms.h"

namespace tess {

namespace {

constexpr std::size_t kVduWordSize = 100;  // 99 characters and the NUL

VduMap vduMap{};

}  // namespace

const VduMap& VduMapTable() { return vduMap; }

void LoadVduMap() {
    // The slot is written first, also when the file is missing.
    PatchSite slot = CaseSlotSite(kVduCaseSlot, TESS_HANDLER(VduCaseHandler));
    slot.continuations = {kVduCaseNext};
    slot.changes = host::Regs({host::Reg::Esp});  // the value is pushed for the host
    slot.install = Install::Startup;
    WriteSite(slot);

    std::optional<std::string> text = ReadConfigFile("config\\vdu.cfg", false);
    if (!text) return;
    ConfigText words(*text);
    char key[kVduWordSize], value[kVduWordSize];
    while (vduMap.count < kVduMapCapacity) {
        if (!words.NextWord(key, sizeof key) || IsEndWord(key)) break;
        if (!words.NextWord(value, sizeof value)) break;
        int32_t id = WordToInt(key);
        // Outside this range the index byte would land in the jump table itself or on
        // the case slot.
        if (id < kVduFirstId || id > kVduLastId) continue;
        vduMap.entries[vduMap.count++] = {id, WordToInt(value)};
        PatchSite index = CaseIndexSite(kVduCaseIndexTable + static_cast<uint32_t>(id - 1), kVduCase);
        index.install = Install::Startup;
        WriteSite(index);
    }
}

int32_t FindVduValue(int32_t id) {
    for (int i = 0; i < vduMap.count; ++i)
        if (vduMap.entries[i].id == id) return vduMap.entries[i].value;
    return 0;
}

uint32_t VduCaseHandler(host::HostFrame& f) {
    f.Push(static_cast<uint32_t>(FindVduValue(static_cast<int32_t>(f.eax))));
    return kVduCaseNext;
}

void ResetVduMap() { vduMap = VduMap{}; }

}  // namespace tess
