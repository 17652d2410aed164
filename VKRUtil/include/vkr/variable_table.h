// Variable tables: typed settings under string names, read from text, with
// fallback to a template table from the process-wide registry.
#pragma once

#include <cstdint>
#include <istream>
#include <unordered_map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vkr {

// Kinds of value as bit values; a kind filter is a mask of them.
enum class VariableType : int32_t {
    String = 1,
    Integer = 2,
    IntegerVector = 4,
    Float = 8,
    FloatVector = 16,
    Table = 32,
    Any = 64,  // as a filter: all six kinds
};

constexpr int32_t kAllVariableKinds = 63;

// Templates and instances nest at most this deep in one text; deeper bodies are skipped.
constexpr int kMaxNestingDepth = 32;

// Runs of characters other than blank and TAB.
int32_t CountWords(const std::string& text);
// How many characters of text equal ch.
int32_t CountChar(const std::string& text, char ch);

class VariableTableMgr;

class VariableTable {
public:
    struct Entry {
        VariableType kind;
        std::string name;
    };

    VariableTable();
    ~VariableTable();
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;

    // Reads one body from the stream (up to a closing brace in item position or the end)
    // into this table. Records name; with a non-empty templateName the table's template
    // parent becomes that registered template (none when there is none). Always true.
    bool Load(std::istream& stream, std::string name, std::string templateName);
    // Loads a whole file (a game-folder name, read as text); false when it cannot be read.
    bool Load(const std::string& fileName);

    bool GetString(const std::string& name, std::string& out, const std::string& defaultValue) const;
    bool GetString(const std::string& name, std::string& out) const;
    bool GetInt(const std::string& name, int32_t& out, int32_t defaultValue) const;
    bool GetFloat(const std::string& name, float& out, float defaultValue) const;
    // Accepts exactly "TRUE" and "FALSE". Any other text held under the name: false,
    // out unchanged, no further template lookup. Nowhere: out := defaultValue, false.
    bool GetBool(const std::string& name, bool& out, bool defaultValue) const;
    // The pointers refer to the tables' own values; out stays unchanged when not found.
    bool GetIntVector(const std::string& name, const std::vector<int32_t>*& out) const;
    bool GetFloatVector(const std::string& name, const std::vector<float>*& out) const;
    bool GetTable(const std::string& name, const VariableTable*& out) const;

    // True when this table's name or that of any table on its template chain is typeName.
    bool IsA(const std::string& typeName) const;

    // Writes the entries in order, one line each: depth TABs, name, TAB, value (strings in
    // quotation marks, floats in their shortest exact form with a full stop, sub-tables as
    // instances of the name their template is registered under, with a braced body).
    // Loaded into a table, the text gives the same entries, kinds and values, with one
    // exception and one condition: an integer or integer vector whose name was made a
    // template's name after it was loaded reads back as an instance of that template; and
    // sub-tables read back only while their templates are registered under those names.
    // Template definitions are not written: they live in the registry, not in the table.
    bool Save(std::ostream& stream, int depth) const;

    const std::string& Name() const { return name_; }
    const VariableTable* TemplateParent() const { return templateParent_; }
    // One entry per declared name and kind, in the order of first declaration.
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    friend class VariableTableMgr;
    friend class VariableTableIterator;

    bool LoadAt(std::istream& stream, std::string name, std::string templateName, int depth);
    void NoteEntry(VariableType kind, const std::string& name);

    std::unordered_map<std::string, std::string> strings_;
    std::unordered_map<std::string, int32_t> integers_;
    std::unordered_map<std::string, std::unique_ptr<std::vector<int32_t>>> intVectors_;
    std::unordered_map<std::string, float> floats_;
    std::unordered_map<std::string, std::unique_ptr<std::vector<float>>> floatVectors_;
    std::unordered_map<std::string, std::unique_ptr<VariableTable>> tables_;
    const VariableTable* templateParent_ = nullptr;
    std::string name_;
    std::vector<Entry> entries_;
};

// A cursor over a table's entries restricted to a kind mask.
class VariableTableIterator {
public:
    // Positions at the first entry and searches forward. VariableType::Any as mask
    // stands for all six kinds.
    VariableTableIterator(const VariableTable& table, int32_t mask);

    // Each move searches for an entry whose kind is in the mask and stops there or at the
    // list's end entry (last forward, first backward), whose value it reads in either case.
    // Moves to position (limited to the last entry) and searches forward from there.
    bool MoveTo(size_t position);
    // Steps one entry forward and searches forward; false when it found no entry of the
    // mask or stood on the last entry already (it stays there and reads it again).
    bool Next();
    // Steps one entry back (not below the first) and searches backward; false when it found
    // no entry of the mask or stood on the first entry already (it reads that again).
    bool Previous();

    // Whether the cursor stands on an entry whose kind is in the mask. The values below are
    // those of the entry it stands on ("", 0, 0.0 and null for what that entry is not).
    bool Valid() const { return valid_; }
    size_t Position() const { return position_; }
    VariableType Kind() const { return kind_; }
    const std::string& Name() const { return name_; }
    const std::string& StringValue() const { return stringValue_; }
    int32_t IntValue() const { return intValue_; }
    float FloatValue() const { return floatValue_; }
    const std::vector<int32_t>* IntVectorValue() const { return intVector_; }
    const std::vector<float>* FloatVectorValue() const { return floatVector_; }
    const VariableTable* TableValue() const { return table_; }

private:
    bool InMask(size_t position) const;
    bool Read();

    const VariableTable& owner_;
    int32_t mask_;
    size_t position_ = 0;
    bool valid_ = false;
    VariableType kind_ = VariableType::Any;
    std::string name_;
    std::string stringValue_;
    int32_t intValue_ = 0;
    float floatValue_ = 0.0f;
    const std::vector<int32_t>* intVector_ = nullptr;
    const std::vector<float>* floatVector_ = nullptr;
    const VariableTable* table_ = nullptr;
};

// The process-wide registry of templates; created on first use, never destroyed.
class VariableTableMgr {
public:
    static VariableTableMgr& Instance();

    bool IsTemplate(const std::string& name) const;
    const VariableTable* GetTemplate(const std::string& name) const;

    // Reads a template's name and body from the stream and registers it. Always true.
    bool ReadTemplate(std::istream& stream);
    // Reads a file of template definitions and instances; false when it cannot be read.
    bool LoadFile(const std::string& fileName);
    // Reads a file of template file names and loads each with LoadFile.
    void LoadTemplateList(const std::string& templateListName);

    // Registers table under name; a name registered again points to the new table, the
    // old one is kept alive because loaded tables may still inherit from it.
    void Register(const std::string& name, std::unique_ptr<VariableTable> table);

    // The name under which the table is registered now, or null.
    const std::string* RegisteredName(const VariableTable* table) const;

    // Drops every template, for test, fuzz and benchmark harnesses at a point where no
    // table loaded with a template parent is alive any more. Defined only in the
    // VKRUtil_testing library: the plug-in cannot reach it.
    void ReleaseAllTemplates();

    VariableTableMgr(const VariableTableMgr&) = delete;
    VariableTableMgr& operator=(const VariableTableMgr&) = delete;

private:
    friend class VariableTable;
    VariableTableMgr() = default;

    bool ReadTemplateAt(std::istream& stream, int depth);

    std::unordered_map<std::string, VariableTable*> templates_;
    std::vector<std::unique_ptr<VariableTable>> owned_;
};

}  // namespace vkr
