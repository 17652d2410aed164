// Game names on a file system that tells case apart: each component is matched
// without regard to case, and text streams drop the CR of CR LF as Windows' do.
#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#include "tess/game_files.h"
#include "tess/text_case.h"

namespace tess {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> SplitComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

fs::path StartOf(std::string_view name, const fs::path& base) {
    const bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
    return absolute ? fs::path("/") : base;
}

// The name with its separators made ours and nothing matched: what it resolves to when it
// exists as written.
fs::path WrittenPath(const std::vector<std::string>& parts, fs::path start) {
    for (const std::string& part : parts)
        if (part != ".") start /= part;
    return start;
}

}  // namespace

fs::path ResolveGameName(std::string_view name, const fs::path& base) {
    fs::path cur = StartOf(name, base);
    const std::vector<std::string> parts = SplitComponents(name);
    // A name that exists as written resolves to itself: every folder on its way exists as
    // written too, so one look-up stands for one per component.
    if (!parts.empty()) {
        fs::path written = WrittenPath(parts, cur);
        std::error_code ec;
        if (fs::exists(written.empty() ? fs::path(".") : written, ec)) return written;
    }
    bool matching = true;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (matching && part != "..") {
            std::error_code ec;
            fs::path dir = cur.empty() ? fs::path(".") : cur;
            if (!fs::exists(dir / part, ec)) {
                std::optional<std::string> found;
                for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                    std::string entry = it->path().filename().string();
                    if (EqualNoCase(entry, part)) {
                        found = entry;
                        break;
                    }
                }
                if (found) {
                    cur /= *found;
                    continue;
                }
                matching = false;
            }
        }
        cur /= part;
    }
    return cur;
}

GameFile OpenGameFile(std::string_view name, const char* mode) {
    std::string m = mode ? mode : "r";
    bool textRead = m.find('r') != std::string::npos && m.find('b') == std::string::npos &&
                    m.find('+') == std::string::npos;
    if (textRead) {
        std::optional<std::string> bytes = ReadGameFile(name, true);
        if (!bytes) return nullptr;
        // A private temporary copy with the CRs dropped behaves like a Windows text stream.
        GameFile tmp(std::tmpfile());
        if (!tmp) return nullptr;
        if (!bytes->empty() && std::fwrite(bytes->data(), 1, bytes->size(), tmp.get()) != bytes->size())
            return nullptr;
        std::rewind(tmp.get());
        return tmp;
    }
    std::string stdMode;
    for (char c : m)
        if (c != 't') stdMode.push_back(c);
    // A read opens the name as written when it can: the file it finds is the one the
    // resolved name would give, without a look-up first.
    const bool readOnly = m.find('r') != std::string::npos && m.find('+') == std::string::npos;
    if (readOnly) {
        const fs::path written = WrittenPath(SplitComponents(name), StartOf(name, fs::path()));
        if (!written.empty())
            if (std::FILE* f = std::fopen(written.c_str(), stdMode.c_str())) return GameFile(f);
    }
    return GameFile(std::fopen(ResolveGameName(name).c_str(), stdMode.c_str()));
}

}  // namespace tess
