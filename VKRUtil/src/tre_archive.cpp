#include "vkr/tre_archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>

namespace vkr {
namespace {

uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The file's length in bytes, or -1; the position is restored.
long long FileLength(std::FILE* f) {
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0) return -1;
    return end;
}

}  // namespace

std::string_view TreEntry::Name() const {
    const void* nul = std::memchr(name, '\0', sizeof(name));
    size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) : sizeof(name);
    return std::string_view(name, len);
}

void TreArchive::Close() {
    file_.reset();
    directory_.reset();
    index_.Clear();
    header_ = TreHeader();
}

bool TreArchive::Open(const std::string& path) { return Open(tess::OpenGameFile(path, "rb")); }

bool TreArchive::Open(tess::GameFile file) {
    Close();
    if (!file) return false;
    std::FILE* f = file.get();
    long long length = FileLength(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;

    unsigned char head[kTreHeaderSize];
    if (std::fread(head, 1, sizeof(head), f) != sizeof(head)) return false;
    TreHeader header;
    header.entryCount = ReadU32(head);
    std::memcpy(header.headerReserved, head + 4, sizeof(header.headerReserved));

    // A count whose directory would not fit the file is damage, not a reason to allocate.
    const unsigned long long need =
        kTreHeaderSize + static_cast<unsigned long long>(header.entryCount) * kTreEntrySize;
    if (need > static_cast<unsigned long long>(length)) return false;

    const size_t bytes = static_cast<size_t>(header.entryCount) * kTreEntrySize;
    std::unique_ptr<TreEntry, Release> directory(
        static_cast<TreEntry*>(::operator new(bytes == 0 ? 1 : bytes, std::nothrow)));
    if (!directory) return false;
    tess::FirstNameIndex<tess::NameCase::Exact, uint32_t> index;
    if (!index.Reserve(header.entryCount)) return false;
    TreEntry* entries = directory.get();
    auto nameOf = [entries](uint32_t i) { return entries[i].Name(); };
    // A piece at a time, hashed and indexed while it is still in the processor's cache:
    // after one read of the whole directory every name would come from memory again.
    constexpr uint32_t kEntriesARead = 960;
    uint32_t hashes[kEntriesARead];
    for (uint32_t done = 0; done < header.entryCount;) {
        const uint32_t n = std::min(header.entryCount - done, kEntriesARead);
        TreEntry* piece = entries + done;
        if (std::fread(piece, kTreEntrySize, n, f) != n) return false;
        for (uint32_t i = 0; i < n; ++i) {
            if constexpr (std::endian::native != std::endian::little) {
                TreEntry& e = piece[i];
                for (uint32_t* field : {&e.reservedA, &e.dataSize, &e.dataOffset, &e.reservedB}) {
                    unsigned char raw[4];
                    std::memcpy(raw, field, 4);
                    *field = ReadU32(raw);
                }
            }
            size_t nameLength;
            hashes[i] = tess::FieldNameHash<tess::NameCase::Exact>(piece[i].name, kTreNameSize, index.Seed(), nameLength);
            index.Prefetch(hashes[i]);
        }
        for (uint32_t i = 0; i < n; ++i) index.AddHashed(hashes[i], done + i, nameOf);
        done += n;
    }

    header_ = header;
    directory_ = std::move(directory);
    index_ = std::move(index);
    file_ = std::move(file);
    return true;
}

bool TreArchive::Find(const std::string& name, std::FILE*& file, uint32_t& size) {
    if (!file_) return false;
    const TreEntry* entries = directory_.get();
    auto nameOf = [entries](uint32_t i) { return entries[i].Name(); };
    const std::optional<uint32_t> found = index_.Find(name, nameOf);
    if (!found) return false;
    const TreEntry& e = entries[*found];
    // Positioning errors are not reported; reads past the end simply meet the end. A
    // seek that fails (an offset beyond what the stream can reach) must not leave the
    // file where the last member ended, or this member would read as that one's bytes.
    if (std::fseek(file_.get(), static_cast<long>(e.dataOffset), SEEK_SET) != 0)
        std::fseek(file_.get(), 0, SEEK_END);
    file = file_.get();
    size = e.dataSize;
    return true;
}

}  // namespace vkr
