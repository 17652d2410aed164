// The variable-table text format: items of a body, declarations classified by their
// value part, template definitions and instances.
#include <locale>
#include <optional>
#include <sstream>

#include "tess/game_files.h"
#include "vkr/check.h"
#include "vkr/file_helpers.h"
#include "vkr/variable_table.h"

namespace vkr {
namespace {

// The rest of the current line after a name, its line end consumed. A CR before the
// LF belongs to the line end, so CR LF text reads as LF text from any stream.
// `rest` is reused from line to line. Emptied first: at the end of the stream getline
// fails without touching it, and the last line's value would stay.
void ReadValuePart(std::istream& is, std::string& rest) {
    rest.clear();
    std::getline(is, rest);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
}

void CutComment(std::string& value) {
    size_t cut = value.find("\\\\");
    if (cut != std::string::npos) value.resize(cut);
}

// The text after the first quotation mark up to the next one (or the end).
bool QuotedText(const std::string& value, std::string& out) {
    size_t open = value.find('"');
    if (open == std::string::npos) return false;
    size_t close = value.find('"', open + 1);
    out.assign(value, open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return true;
}

// A stream over one value part. One serves every declaration of a body: a stream and
// its locale cost more to build than most values take to read.
class ValueStream {
public:
    std::istream& Over(const std::string& value) {
        if (!stream_) {
            stream_.emplace();  // made on first use: a body of strings and tables needs none
            stream_->imbue(std::locale::classic());
        }
        stream_->clear();
        stream_->str(value);
        return *stream_;
    }

private:
    std::optional<std::istringstream> stream_;
};

// A number that cannot be read (no digits, out of range) reads as 0.
int32_t ReadInt(std::istream& vs) {
    int32_t v = 0;
    return (vs >> v) ? v : 0;
}

float ReadFloat(std::istream& vs) {
    float v = 0.0f;
    return (vs >> v) ? v : 0.0f;
}

bool HasFullStop(const std::string& value) { return CountChar(value, '.') > 0; }

// Consumes one body without storing it, for bodies nested beyond the depth limit. It
// follows the same item rules, so each nested body ends at its own closing brace.
void SkipBody(std::istream& is) {
    const VariableTableMgr& mgr = VariableTableMgr::Instance();
    long open = 1;
    std::string word;
    std::string value;
    while (open > 0 && (is >> word)) {
        if (word[0] == '}') {
            --open;
        } else if (word[0] == '{') {
        } else if (word == "template") {
            std::string name;
            is >> name;
            ++open;
        } else {
            ReadValuePart(is, value);
            CutComment(value);
            if (value.find('"') == std::string::npos && !HasFullStop(value) && mgr.IsTemplate(word)) ++open;
        }
    }
}

}  // namespace

bool VariableTable::Load(std::istream& stream, std::string name, std::string templateName) {
    return LoadAt(stream, std::move(name), std::move(templateName), 0);
}

bool VariableTable::Load(const std::string& fileName) {
    if (!IsFileReadable(fileName)) return false;
    std::optional<std::string> text = tess::ReadGameFile(fileName, true);
    if (!text) return false;
    std::istringstream is(std::move(*text));
    is.imbue(std::locale::classic());
    return LoadAt(is, fileName, "", 0);
}

bool VariableTable::LoadAt(std::istream& is, std::string name, std::string templateName, int depth) {
    VKR_CHECK_TEXT(!is.fail(), "is!=NULL");
    VariableTableMgr& mgr = VariableTableMgr::Instance();
    name_ = std::move(name);
    if (!templateName.empty()) templateParent_ = mgr.GetTemplate(templateName);
    if (is.fail()) return true;

    std::string word;
    std::string value;
    ValueStream values;
    while (is >> word) {
        if (word[0] == '}') return true;
        if (word[0] == '{') continue;
        if (word == "template") {
            mgr.ReadTemplateAt(is, depth);
            continue;
        }

        ReadValuePart(is, value);
        CutComment(value);

        std::string text;
        if (QuotedText(value, text)) {
            if (strings_.insert_or_assign(word, std::move(text)).second) NoteEntry(VariableType::String, word);
            continue;
        }

        const int32_t n = CountWords(value);
        std::istream& vs = values.Over(value);
        if (HasFullStop(value)) {
            if (n == 1) {
                if (floats_.insert_or_assign(word, ReadFloat(vs)).second) NoteEntry(VariableType::Float, word);
            } else {
                auto vec = std::make_unique<std::vector<float>>();
                vec->reserve(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i) vec->push_back(ReadFloat(vs));
                if (floatVectors_.insert_or_assign(word, std::move(vec)).second)
                    NoteEntry(VariableType::FloatVector, word);
            }
        } else if (mgr.IsTemplate(word)) {
            std::string instanceName;
            vs >> instanceName;
            auto sub = std::make_unique<VariableTable>();
            if (VKR_CHECK(depth + 1 < kMaxNestingDepth)) {
                sub->LoadAt(is, instanceName, word, depth + 1);
            } else {
                sub->name_ = instanceName;
                sub->templateParent_ = mgr.GetTemplate(word);
                SkipBody(is);
            }
            if (tables_.insert_or_assign(instanceName, std::move(sub)).second)
                NoteEntry(VariableType::Table, instanceName);
        } else if (n == 1) {
            if (integers_.insert_or_assign(word, ReadInt(vs)).second) NoteEntry(VariableType::Integer, word);
        } else {
            auto vec = std::make_unique<std::vector<int32_t>>();
            vec->reserve(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) vec->push_back(ReadInt(vs));
            if (intVectors_.insert_or_assign(word, std::move(vec)).second)
                NoteEntry(VariableType::IntegerVector, word);
        }
    }
    return true;
}

bool VariableTableMgr::ReadTemplate(std::istream& stream) { return ReadTemplateAt(stream, 0); }

bool VariableTableMgr::ReadTemplateAt(std::istream& is, int depth) {
    auto table = std::make_unique<VariableTable>();
    std::string name;
    if (!(is >> name)) name.clear();
    if (VKR_CHECK(depth + 1 < kMaxNestingDepth)) {
        table->LoadAt(is, name, "", depth + 1);
    } else {
        table->name_ = name;
        SkipBody(is);
    }
    Register(name, std::move(table));
    return true;
}

bool VariableTableMgr::LoadFile(const std::string& fileName) {
    if (!VKR_CHECK(vkr::IsFileReadable(fileName))) return false;
    std::optional<std::string> text = tess::ReadGameFile(fileName, true);
    if (!text) return false;
    std::istringstream is(std::move(*text));
    is.imbue(std::locale::classic());
    std::string word;
    while (is >> word) {
        if (word == "template") {
            ReadTemplateAt(is, 0);
        } else if (IsTemplate(word)) {
            std::string instanceName;
            if (!(is >> instanceName)) instanceName.clear();
            auto table = std::make_unique<VariableTable>();
            table->LoadAt(is, instanceName, word, 1);
            Register(instanceName, std::move(table));
        }
    }
    return true;
}

void VariableTableMgr::LoadTemplateList(const std::string& templateListName) {
    if (!VKR_CHECK(vkr::IsFileReadable(templateListName))) return;
    std::optional<std::string> text = tess::ReadGameFile(templateListName, true);
    if (!text) return;
    std::istringstream is(std::move(*text));
    std::string word;
    while (is >> word) LoadFile(word);
}

}  // namespace vkr
