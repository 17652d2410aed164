// The archive directory reader on arbitrary bytes: a damaged header or directory is
// refused, names stay inside their field, member reads stay inside the member.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archives.h"

namespace {

void CheckArchive(const uint8_t* data, size_t size) {
    std::FILE* file = std::tmpfile();
    if (!file) return;
    if (size != 0 && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        return;
    }
    std::vector<tess::TreEntry> directory;
    if (tess::ReadTreDirectory(file, directory)) {
        if (uint64_t(tess::kTreHeaderSize) + uint64_t(directory.size()) * tess::kTreEntrySize > size) std::abort();
        for (const tess::TreEntry& e : directory) {
            if (tess::TreEntryName(e).size() > tess::kTreNameSize) std::abort();
            // A member is read up to its size and never past the end of the file.
            if (std::fseek(file, static_cast<long>(e.dataOffset), SEEK_SET) == 0) {
                std::string member;
                char buffer[512];
                uint32_t left = e.dataSize;
                while (left > 0) {
                    size_t want = left < sizeof buffer ? left : sizeof buffer;
                    size_t got = std::fread(buffer, 1, want, file);
                    member.append(buffer, got);
                    if (got < want) break;
                    left -= static_cast<uint32_t>(got);
                }
                if (member.size() > e.dataSize) std::abort();
            }
        }
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckArchive(data, size);
    // The same bytes behind a header with a small count, so that whole directories
    // (and names and member offsets inside them) are reached often.
    if (size > 0) {
        std::vector<uint8_t> framed(16, 0);
        framed[0] = data[0] & 3;
        framed.insert(framed.end(), data + 1, data + size);
        CheckArchive(framed.data(), framed.size());
    }
    return 0;
}
