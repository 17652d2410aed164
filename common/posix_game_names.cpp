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

}  // namespace

fs::path ResolveGameName(std::string_view name, const fs::path& base) {
    bool absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
    fs::path cur = absolute ? fs::path("/") : base;
    const std::vector<std::string> parts = SplitComponents(name);
    // A name that exists as written resolves to itself: every folder on its way exists as
    // written too, so one look-up stands for one per component.
    {
        fs::path written = cur;
        for (const std::string& part : parts)
            if (part != ".") written /= part;
        std::error_code ec;
        if (!parts.empty() && fs::exists(written.empty() ? fs::path(".") : written, ec)) return written;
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
    return GameFile(std::fopen(ResolveGameName(name).c_str(), stdMode.c_str()));
}

}  // namespace tess
