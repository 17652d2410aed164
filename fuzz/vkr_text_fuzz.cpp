// Feeds arbitrary bytes to the variable-table text reader, saves what it read and
// reads that back (the same text must come out again), and walks the result with the iterator.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "vkr/check.h"
#include "vkr/variable_table.h"

namespace {

void IgnoreCheck(const char*, const char*, int) {}

// A value under a name that is also a registered template reads back as an instance of
// that template: the registry is process-wide, so such a text cannot read back the same.
bool NamesATemplate(const vkr::VariableTable& table) {
    for (const vkr::VariableTable::Entry& e : table.Entries()) {
        if (e.kind == vkr::VariableType::Table) {
            const vkr::VariableTable* sub = nullptr;
            if (table.GetTable(e.name, sub) && sub && NamesATemplate(*sub)) return true;
        } else if (vkr::VariableTableMgr::Instance().IsTemplate(e.name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vkr::SetCheckHandler(IgnoreCheck);
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        vkr::VariableTable table;
        table.Load(in, "fuzz", "");

        std::ostringstream saved;
        table.Save(saved, 0);
        std::istringstream again(saved.str());
        vkr::VariableTable reloaded;
        reloaded.Load(again, "again", "");
        // What Save writes reads back into the same values: saved again, it is the same text.
        std::ostringstream resaved;
        reloaded.Save(resaved, 0);
        if (resaved.str() != saved.str() && !NamesATemplate(table)) __builtin_trap();

        vkr::VariableTableIterator it(table, static_cast<int32_t>(vkr::VariableType::Any));
        while (it.Next()) {
        }
        while (it.Previous()) {
        }
        bool b = false;
        int32_t i = 0;
        table.GetBool("fullscreen", b, false);
        table.GetInt("width", i, 0);
    }
    // Every table of this input is gone, so its templates can go too.
    vkr::VariableTableMgr::Instance().ReleaseAllTemplates();
    return 0;
}
