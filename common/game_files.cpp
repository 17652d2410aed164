#include "tess/game_files.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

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
    bool matching = true;
    for (const std::string& part : SplitComponents(name)) {
        if (part == "." ) continue;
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

bool GameFileExists(std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(ResolveGameName(name), ec);
}

std::string DropCrOfCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> ReadGameFile(std::string_view name, bool text) {
    // stdio, not a stream: a failed read (a folder in place of the file, an I/O error) is
    // reported as a missing file instead of an exception out of a host-called handler.
    try {
        std::error_code ec;
        const fs::path path = ResolveGameName(name);
        if (!fs::is_regular_file(path, ec)) return std::nullopt;
        GameFile file(std::fopen(path.c_str(), "rb"));
        if (!file) return std::nullopt;
        std::string bytes;
        char buffer[8192];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) != 0) bytes.append(buffer, got);
        if (std::ferror(file.get())) return std::nullopt;
        return text ? DropCrOfCrLf(bytes) : bytes;
    } catch (...) {
        // Out of memory for a huge file: unreadable as well.
        return std::nullopt;
    }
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

bool WriteGameFileAtomic(std::string_view name, std::string_view bytes) {
    fs::path target = ResolveGameName(name);
    fs::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace tess
