#include "tre_format.h"

#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>

#include "tess/name_index.h"

namespace tess {

namespace {

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void FieldsFromLittleEndian(TreEntry& e) {
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t* field : {&e.reservedA, &e.dataSize, &e.dataOffset, &e.reservedB}) {
            unsigned char raw[4];
            std::memcpy(raw, field, 4);
            *field = LittleEndian32(raw);
        }
    }
}

}  // namespace

std::string_view TreEntryName(const TreEntry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, kTreNameSize));
}

bool ReadTreDirectory(std::FILE* file, TreDirectory& directory) {
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    unsigned char header[kTreHeaderSize];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return false;
    uint32_t count = LittleEndian32(header);
    uint64_t need = uint64_t(kTreHeaderSize) + uint64_t(count) * kTreEntrySize;
    if (need > static_cast<uint64_t>(end)) return false;
    // The entries are the file's bytes as they stand: one read, no per-entry copy.
    const std::size_t bytes = std::size_t{count} * kTreEntrySize;
    std::unique_ptr<TreEntry, TreDirectory::Release> entries(
        static_cast<TreEntry*>(::operator new(bytes == 0 ? 1 : bytes, std::nothrow)));
    std::unique_ptr<uint32_t[]> hashes(new (std::nothrow) uint32_t[count == 0 ? 1 : count]);
    if (!entries || !hashes) return false;
    if (std::fread(entries.get(), kTreEntrySize, count, file) != count) return false;
    const uint64_t seed = ProcessNameHashSeed();
    constexpr uint32_t kAhead = 8;  // names are far apart: the cache's own prefetch stops at pages
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(entries.get()[i + kAhead].name);
        FieldsFromLittleEndian(entries.get()[i]);
        hashes[i] = NameHash<NameCase::Folded>(TreEntryName(entries.get()[i]), seed);
    }
    directory.hashes_ = std::move(hashes);
    directory.entries_ = std::move(entries);
    directory.count_ = count;
    return true;
}

}  // namespace tess
