/*
 * Small helpers over game-folder files, path joining, comment skipping in word streams and a
 * table-driven text hash; they share no state.
 */
#include "vkr/file_helpers.h"

#include "tess/game_files.h"

namespace vkr {

bool IsFileReadable(const std::string& fileName) {
    // A folder opens for reading on this platform; it is not a readable file.
    if (!tess::GameFileExists(fileName)) return false;
    return tess::OpenGameFile(fileName, "rb") != nullptr;
}

void PrependPath(std::string& path, const std::string& dir) {
    std::string joined;
    joined.reserve(dir.size() + 1 + path.size());
    joined.append(dir).append("/").append(path);
    path = std::move(joined);
}

void SkipComment(std::istream& stream) {
    std::string word;
    while (stream >> word) {
        if (word == "*/") return;
    }
}

uint32_t StringHash(const char* text, std::span<const uint32_t, 256> table) {
    uint32_t hash = 0;
    if (!text) return hash;
    // Each byte is mixed into the low eight bits of the running value to pick a table entry, then
    // the value shifts right by eight and is combined with that entry.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash >> 8) ^ table[(hash ^ *p) & 0xFFu];
    return hash;
}

}  // namespace vkr
