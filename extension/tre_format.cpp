#include "tre_format.h"

#include <algorithm>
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
    // The entries are the file's bytes as they stand, read in place: no per-entry copy.
    const std::size_t bytes = std::size_t{count} * kTreEntrySize;
    std::unique_ptr<TreEntry, TreDirectory::Release> entries(
        static_cast<TreEntry*>(::operator new(bytes == 0 ? 1 : bytes, std::nothrow)));
    std::unique_ptr<uint32_t[]> hashes(new (std::nothrow) uint32_t[count == 0 ? 1 : count]);
    if (!entries || !hashes) return false;
    // Read a piece at a time and hashed while the piece is still in the cache: hashed after
    // one read of the whole directory, every name would come from memory again.
    const uint64_t seed = ProcessNameHashSeed();
    constexpr uint32_t kAhead = 8;  // names are far apart: the cache's own prefetch stops at pages
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, kTreEntriesARead);
        TreEntry* piece = entries.get() + done;
        if (std::fread(piece, kTreEntrySize, n, file) != n) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if (i + kAhead < n) __builtin_prefetch(piece[i + kAhead].name);
            FieldsFromLittleEndian(piece[i]);
            std::size_t length;
            hashes[done + i] = FieldNameHash<NameCase::Folded>(piece[i].name, kTreNameSize, seed, length);
        }
        done += n;
    }
    directory.hashes_ = std::move(hashes);
    directory.entries_ = std::move(entries);
    directory.count_ = count;
    return true;
}

}  // namespace tess
