#include "tre_format.h"

#include <cstring>

namespace tess {

namespace {

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::string_view TreEntryName(const TreEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, kTreNameSize));
}

bool ReadTreDirectory(std::FILE* file, std::vector<TreEntry>& directory) {
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    unsigned char header[kTreHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
    uint32_t count = LittleEndian32(header);
    uint64_t need = uint64_t(kTreHeaderSize) + uint64_t(count) * kTreEntrySize;
    if (need > static_cast<uint64_t>(end)) return false;
    std::vector<TreEntry> entries(count);
    for (TreEntry& e : entries) {
        unsigned char raw[kTreEntrySize];
        if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return false;
        e.reservedA = LittleEndian32(raw);
        e.dataSize = LittleEndian32(raw + 4);
        e.dataOffset = LittleEndian32(raw + 8);
        e.reservedB = LittleEndian32(raw + 12);
        std::memcpy(e.name, raw + 16, kTreNameSize);
    }
    directory = std::move(entries);
    return true;
}


}  // namespace tess
