/*
 * VariableTable keeps named strings, integers, floats, integer and float vectors and nested tables
 * in one map per kind, and entries_ records each name once, in the order it was first added. Every
 * getter searches this table and then each templateParent_ in turn, so an instance reads its
 * template's values for any name it does not hold itself. Save walks entries_ and writes this
 * table's own values back as text, with sub-tables nested in braces under their template's
 * registered name. VariableTableIterator walks entries_ filtered by a bit mask of kinds and reads
 * each value through the getters.
 */
#include <charconv>

#include "vkr/check.h"
#include "vkr/variable_table.h"

namespace vkr {
namespace {

// Shortest text that reads back to the same float and always holds a full stop, so
// that it is read back as a real number.
std::string FloatText(float f) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), f);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".ni") != std::string::npos) return s;  // has a point, or inf / nan
    // For example, 1.0f prints as "1" and becomes "1.0", and 1e20f prints as "1e+20" and gets the
    // point before the exponent, giving "1.0e+20".
    size_t e = s.find('e');
    s.insert(e == std::string::npos ? s.size() : e, ".0");
    return s;
}


}  // namespace

// Counts runs of characters other than space and tab, so " 1  2\t3 " gives 3 and empty or blank
// text gives 0. Any other character, a CR included, counts as part of a word.
int32_t CountWords(const std::string& text) {
    int32_t n = 0;
    bool inWord = false;
    for (char c : text) {
        bool sep = c == ' ' || c == '\t';
        if (!sep && !inWord) ++n;
        inWord = !sep;
    }
    return n;
}

int32_t CountChar(const std::string& text, char ch) {
    int32_t n = 0;
    for (char c : text) n += (c == ch);
    return n;
}

VariableTable::VariableTable() = default;

VariableTable::~VariableTable() {
    intVectors_.clear();
    floatVectors_.clear();
    tables_.clear();
    entries_.clear();
}

// The loader calls this only when insert_or_assign reports a new key, so a name repeated in the
// text keeps its first position and appears once.
void VariableTable::NoteEntry(VariableType kind, const std::string& name) { entries_.push_back({kind, name}); }

// The first table in the chain that holds the name decides, so an instance shadows its template.
// On a miss anywhere in the chain, out gets the default and the result is false.
bool VariableTable::GetString(const std::string& name, std::string& out, const std::string& defaultValue) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->strings_.find(name);
        if (it != t->strings_.end()) {
            out = it->second;
            return true;
        }
    }
    out = defaultValue;
    return false;
}

bool VariableTable::GetString(const std::string& name, std::string& out) const {
    return GetString(name, out, std::string());
}

bool VariableTable::GetInt(const std::string& name, int32_t& out, int32_t defaultValue) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->integers_.find(name);
        if (it != t->integers_.end()) {
            out = it->second;
            return true;
        }
    }
    out = defaultValue;
    return false;
}

bool VariableTable::GetFloat(const std::string& name, float& out, float defaultValue) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->floats_.find(name);
        if (it != t->floats_.end()) {
            out = it->second;
            return true;
        }
    }
    out = defaultValue;
    return false;
}

// A boolean is stored as quoted text and only the exact texts TRUE and FALSE are accepted. Any
// other text, such as "true", returns false and leaves out unchanged rather than setting the
// default.
bool VariableTable::GetBool(const std::string& name, bool& out, bool defaultValue) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->strings_.find(name);
        if (it == t->strings_.end()) continue;
        // The nearest table that holds the name decides, even with a text it rejects.
        if (it->second == "TRUE") {
            out = true;
            return true;
        }
        if (it->second == "FALSE") {
            out = false;
            return true;
        }
        return false;
    }
    out = defaultValue;
    return false;
}

// out points at the vector held by whichever table in the chain has the name, which may be a
// template. On a miss out is left untouched and no default is given.
bool VariableTable::GetIntVector(const std::string& name, const std::vector<int32_t>*& out) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->intVectors_.find(name);
        if (it != t->intVectors_.end()) {
            out = it->second.get();
            return true;
        }
    }
    return false;
}

bool VariableTable::GetFloatVector(const std::string& name, const std::vector<float>*& out) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->floatVectors_.find(name);
        if (it != t->floatVectors_.end()) {
            out = it->second.get();
            return true;
        }
    }
    return false;
}

// Like GetIntVector, out points at the sub-table owned by the table that holds the name and is
// left untouched on a miss.
bool VariableTable::GetTable(const std::string& name, const VariableTable*& out) const {
    for (const VariableTable* t = this; t; t = t->templateParent_) {
        auto it = t->tables_.find(name);
        if (it != t->tables_.end()) {
            out = it->second.get();
            return true;
        }
    }
    return false;
}

// An instance's name_ is its instance name, so for instance "ship1" of template "Ship" both
// IsA("Ship") and IsA("ship1") are true.
bool VariableTable::IsA(const std::string& typeName) const {
    for (const VariableTable* t = this; t; t = t->templateParent_)
        if (t->name_ == typeName) return true;
    return false;
}

// Only this table's own maps are searched, so values inherited from a template are not written. An
// entry whose value is missing fails its check and is skipped, and the result is true in every
// case.
bool VariableTable::Save(std::ostream& stream, int depth) const {
    // A negative depth gives no indent.
    const std::string indent(static_cast<size_t>(depth > 0 ? depth : 0), '\t');
    for (const Entry& e : entries_) {
        switch (e.kind) {
            case VariableType::String: {
                auto it = strings_.find(e.name);
                if (!VKR_CHECK_TEXT(it != strings_.end(), "Attempt to save a non-existent string value")) break;
                stream << indent << e.name << '\t' << '"' << it->second << '"' << '\n';
                break;
            }
            case VariableType::Integer: {
                auto it = integers_.find(e.name);
                if (!VKR_CHECK_TEXT(it != integers_.end(), "Attempt to save a non-existent integer")) break;
                stream << indent << e.name << '\t' << it->second << '\n';
                break;
            }
            case VariableType::IntegerVector: {
                auto it = intVectors_.find(e.name);
                if (!VKR_CHECK_TEXT(it != intVectors_.end(), "Attempt to save a non-existent integer vector"))
                    break;
                stream << indent << e.name << '\t';
                // Every element is followed by a space, so {1, 2} is written as "name\t1 2 \n".
                // The word count on reload ignores the trailing space.
                for (int32_t v : *it->second) stream << v << ' ';
                stream << '\n';
                break;
            }
            case VariableType::Float: {
                auto it = floats_.find(e.name);
                if (!VKR_CHECK_TEXT(it != floats_.end(), "Attempt to save a non-existent float")) break;
                // FloatText always writes a full stop, which is what the loader uses to tell a
                // float from an integer. Written as "2", the value 2.0f would come back as an
                // integer.
                stream << indent << e.name << '\t' << FloatText(it->second) << '\n';
                break;
            }
            case VariableType::FloatVector: {
                auto it = floatVectors_.find(e.name);
                if (!VKR_CHECK_TEXT(it != floatVectors_.end(), "Attempt to save a non-existent float vector"))
                    break;
                stream << indent << e.name << '\t';
                for (float v : *it->second) stream << FloatText(v) << ' ';
                stream << '\n';
                break;
            }
            case VariableType::Table: {
                auto it = tables_.find(e.name);
                if (!VKR_CHECK_TEXT(it != tables_.end(), "Attempt to save a non-existent variable table")) break;
                const VariableTable* sub = it->second.get();
                // An instance reads back only through the template it was made from.
                if (!VKR_CHECK(sub->templateParent_ != nullptr)) break;
                // The name it is registered under, which need not be the table's own name.
                const std::string* key = VariableTableMgr::Instance().RegisteredName(sub->templateParent_);
                // The header line "Template\tinstance" followed by a braced body is the form the
                // loader reads: a word naming a template, then the instance name, then the body up
                // to "}". If the template is not registered, its own name is used.
                stream << indent << (key ? *key : sub->templateParent_->name_) << '\t' << e.name << '\n';
                stream << indent << "{\n";
                // The sub-table writes only its own entries, so values it inherits from its
                // template are not repeated.
                sub->Save(stream, depth + 1);
                stream << indent << "}\n";
                break;
            }
            default:
                VKR_CHECK_TEXT(false, "Un-recognised variable type");
                break;
        }
    }
    return true;
}

// If any bit of VariableType::Any is set, the mask is replaced by kAllVariableKinds. The cursor
// then starts at the first entry that is in the mask.
VariableTableIterator::VariableTableIterator(const VariableTable& table, int32_t mask)
    : owner_(table), mask_((mask & static_cast<int32_t>(VariableType::Any)) ? kAllVariableKinds : mask) {
    MoveTo(0);
}

bool VariableTableIterator::InMask(size_t position) const {
    return (static_cast<int32_t>(owner_.entries_[position].kind) & mask_) != 0;
}

// A position past the end is clamped to the last entry, and the scan goes forward to the first
// entry in the mask. For entries [Integer, String, Integer] with a String mask, MoveTo(0) stops at
// 1, while MoveTo(5) clamps to 2 and stops there out of mask, so Read reports it not valid. An
// empty table leaves position_ untouched.
bool VariableTableIterator::MoveTo(size_t position) {
    const size_t n = owner_.entries_.size();
    if (n == 0) return Read();
    position_ = position < n ? position : n - 1;
    while (!InMask(position_) && position_ + 1 < n) ++position_;
    return Read();
}

bool VariableTableIterator::Next() {
    const size_t n = owner_.entries_.size();
    if (n == 0) return Read();
    // At the last entry the step is held there; the entry is read again.
    const bool moved = position_ + 1 < n;
    // From the last entry position_ + 1 is clamped back to n - 1, so the cursor stays put. The
    // result is then false even when that entry reads as valid.
    const bool found = MoveTo(position_ + 1);
    return moved && found;
}

bool VariableTableIterator::Previous() {
    if (owner_.entries_.empty()) return Read();
    // Not below the first entry: at it the cursor stays and reads it again.
    const bool moved = position_ > 0;
    if (moved) --position_;
    while (!InMask(position_) && position_ > 0) --position_;
    // Read runs before moved is tested, so the fields are refreshed even when the cursor could not
    // move. A backward scan can stop on entry 0 while it is outside the mask, which leaves the
    // cursor not valid.
    return Read() && moved;
}

bool VariableTableIterator::Read() {
    // Every field is reset first, so no value from the previous entry survives an entry of another
    // kind or a failed read. A kind_ of Any means that no entry was read.
    valid_ = false;
    kind_ = VariableType::Any;
    name_.clear();
    stringValue_.clear();
    intValue_ = 0;
    floatValue_ = 0.0f;
    intVector_ = nullptr;
    floatVector_ = nullptr;
    table_ = nullptr;
    if (owner_.entries_.empty()) return false;
    // The entry the search stopped at is read, also the end entry of a search that found
    // no kind of the mask; only then is the cursor not valid.
    const VariableTable::Entry& e = owner_.entries_[position_];
    kind_ = e.kind;
    name_ = e.name;
    bool read = false;
    switch (e.kind) {
        case VariableType::String: read = owner_.GetString(e.name, stringValue_, ""); break;
        case VariableType::Integer: read = owner_.GetInt(e.name, intValue_, 0); break;
        case VariableType::Float: read = owner_.GetFloat(e.name, floatValue_, 0.0f); break;
        case VariableType::IntegerVector: read = owner_.GetIntVector(e.name, intVector_); break;
        case VariableType::FloatVector: read = owner_.GetFloatVector(e.name, floatVector_); break;
        case VariableType::Table: read = owner_.GetTable(e.name, table_); break;
        default: VKR_CHECK_TEXT(false, "Unrecognized type"); break;
    }
    valid_ = read && InMask(position_);
    return valid_;
}

}  // namespace vkr
