// Archives on arbitrary bytes through the registry: a damaged header or directory is
// refused, names stay inside their field, lookups find the first entry of a name, and
// every member read gives exactly the member's bytes that the file holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archives.h"
#include "support/scratch_folder.h"

namespace {

constexpr const char* kArchive = "fuzz.tre";

bool SameNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string WithoutCr(std::string_view s) {
    std::string out(s);
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    return out;
}

void CheckRegistered(std::string_view file) {
    if (!tess::RegisterArchive(kArchive, 1)) {
        // Refused only when the header or the directory does not fit the file.
        if (file.size() >= tess::kTreHeaderSize) {
            const auto* b = reinterpret_cast<const uint8_t*>(file.data());
            const uint64_t count = b[0] | b[1] << 8 | b[2] << 16 | uint64_t{b[3]} << 24;
            if (tess::kTreHeaderSize + count * tess::kTreEntrySize <= file.size()) std::abort();
        }
        return;
    }
    const tess::ArchiveRecord& rec = tess::Archives().records[0];
    if (tess::Archives().archiveCount != 1) std::abort();
    if (tess::kTreHeaderSize + uint64_t{rec.entryCount} * tess::kTreEntrySize > file.size()) std::abort();
    for (uint32_t i = 0; i < rec.entryCount; ++i) {
        const tess::TreEntry& e = rec.directory[i];
        const std::string_view name = tess::TreEntryName(e);
        if (name.size() > tess::kTreNameSize) std::abort();
        const auto hit = tess::FindArchiveEntry(name);
        if (!hit || hit->record != &rec || hit->entry > &e ||
            !SameNoCase(tess::TreEntryName(*hit->entry), name))
            std::abort();
        if (hit->entry != &e) continue;  // a later entry of the same name is never read

        // The member is the dataSize bytes at dataOffset, cut at the end of the file.
        const std::string_view expected =
            e.dataOffset >= file.size() ? std::string_view() : file.substr(e.dataOffset, e.dataSize);
        const auto binary = tess::ReadArchiveMember(*hit, false);
        if (!binary || *binary != expected) std::abort();
        if (binary->find('\r') == std::string::npos) continue;  // text mode changes nothing then
        const auto text = tess::ReadArchiveMember(*hit, true);
        if (!text || text->size() > binary->size() || WithoutCr(*text) != WithoutCr(*binary)) std::abort();
    }
}

void CheckArchive(std::string_view file) {
    static tess::fuzz::KeptFile archive(kArchive);
    archive.Replace(file);
    CheckRegistered(file);
    // Emptied before the input ends: memory an input keeps makes libFuzzer look for leaks.
    tess::ResetArchiveRegistry();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tess::fuzz::EnterScratchFolder("tess_archive_fuzz");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A first byte with its top bit set puts the rest behind a header with a small count,
    // so that whole directories (and names and member offsets inside them) are reached
    // often; such a count could not fit an input anyway.
    if (size > 0 && (data[0] & 0x80) != 0) {
        std::string framed(16, '\0');
        framed[0] = static_cast<char>(data[0] & 3);
        framed.append(bytes.substr(1));
        CheckArchive(framed);
    } else {
        CheckArchive(bytes);
    }
    return 0;
}
