#include "tess/game_files.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace tess {
namespace fs = std::filesystem;

bool GameFileExists(std::string_view name) {
    std::error_code ec;
    return fs::is_regular_file(ResolveGameName(name), ec);
}

std::string DropCrOfCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Copies the runs between the dropped CRs whole.
    size_t from = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 < text.size() && text[cr + 1] == '\n') {
            out.append(text, from, cr - from);
            from = cr + 1;
        }
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

std::optional<std::string> ReadGameFile(std::string_view name, bool text) {
    // stdio, not a stream: a failed read (a folder in place of the file, an I/O error) is
    // reported as a missing file instead of an exception out of a host-called handler.
    try {
        // The open refuses what is not a regular file (a folder, a FIFO) without waiting.
        GameFile file = OpenGameFile(name, "rb");
        if (!file) return std::nullopt;
        // Whole-file reads into a buffer of our own: the stream's buffer would be one
        // allocation and one copy more per file.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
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
