/*
 * Process-wide registry of template tables by name. It owns every registered table in owned_ and
 * keeps raw pointers in templates_ for lookup, and loaded tables point their templateParent_ into
 * it.
 */
#include "vkr/variable_table.h"

namespace vkr {

VariableTableMgr& VariableTableMgr::Instance() {
    // Never destroyed: templates must outlive every table that inherits from them.
    static VariableTableMgr* registry = new VariableTableMgr();
    return *registry;
}

bool VariableTableMgr::IsTemplate(const std::string& name) const { return templates_.count(name) != 0; }

const VariableTable* VariableTableMgr::GetTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

// Registering a name again points templates_ at the new table, but the old one stays in owned_, so
// tables that inherit from it keep a live parent. A null table is ignored.
void VariableTableMgr::Register(const std::string& name, std::unique_ptr<VariableTable> table) {
    if (!table) return;
    templates_[name] = table.get();
    owned_.push_back(std::move(table));
}

// This is a linear scan that returns the first matching name in map order, or null if the table is
// not registered. The pointer is to the map's key.
const std::string* VariableTableMgr::RegisteredName(const VariableTable* table) const {
    for (const auto& [name, registered] : templates_)
        if (registered == table) return &name;
    return nullptr;
}

}  // namespace vkr
