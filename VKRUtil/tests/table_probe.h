// Reads one value of a table through its typed getters as text, so that a case table
// can state expectations as strings. A name "a/b" looks b up in the sub-table a.
#pragma once

#include <sstream>
#include <string>

#include "vkr/variable_table.h"

namespace vkrtest {

using vkr::VariableTable;
using vkr::VariableType;

inline std::string FloatString(float f) {
    std::ostringstream os;
    os << f;
    return os.str();
}

// Returns whether the getter found the name; value receives the found value as text.
inline bool Probe(const VariableTable& root, VariableType kind, std::string name, std::string& value) {
    const VariableTable* t = &root;
    for (size_t slash; (slash = name.find('/')) != std::string::npos;) {
        if (!t->GetTable(name.substr(0, slash), t)) return false;
        name = name.substr(slash + 1);
    }
    value.clear();
    switch (kind) {
        case VariableType::String: return t->GetString(name, value, "<default>");
        case VariableType::Integer: {
            int32_t v = -12345;
            bool found = t->GetInt(name, v, -777);
            value = std::to_string(v);
            return found;
        }
        case VariableType::Float: {
            float v = -12345;
            bool found = t->GetFloat(name, v, -777.0f);
            value = FloatString(v);
            return found;
        }
        case VariableType::IntegerVector: {
            const std::vector<int32_t>* v = nullptr;
            if (!t->GetIntVector(name, v)) return false;
            for (size_t i = 0; i < v->size(); ++i) value += (i ? " " : "") + std::to_string((*v)[i]);
            return true;
        }
        case VariableType::FloatVector: {
            const std::vector<float>* v = nullptr;
            if (!t->GetFloatVector(name, v)) return false;
            for (size_t i = 0; i < v->size(); ++i) value += (i ? " " : "") + FloatString((*v)[i]);
            return true;
        }
        case VariableType::Table: {
            const VariableTable* sub = nullptr;
            if (!t->GetTable(name, sub)) return false;
            value = sub->Name();
            return true;
        }
        default: return false;
    }
}

}  // namespace vkrtest
