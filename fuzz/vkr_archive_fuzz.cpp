// Opens arbitrary bytes as the plug-in's archive from memory: a directory that does not fit
// the file is refused, names stay inside their field, every listed name is found (its first
// entry, with case), and each member reads as the bytes at its offset, cut at the file's end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "vkr/tre_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0');  // fmemopen wants a buffer of at least one byte
    const std::string_view file(bytes.data(), size);
    tess::GameFile in(fmemopen(bytes.data(), size ? size : 1, "rb"));
    vkr::TreArchive archive;
    if (!archive.Open(std::move(in))) return 0;
    if (vkr::kTreHeaderSize + uint64_t{archive.EntryCount()} * vkr::kTreEntrySize > size ||
        archive.Directory().size() != archive.EntryCount())
        __builtin_trap();

    std::vector<std::string> names = {"nebulas\\stars\\sides.tga", "nebulas\\stars\\top.tga", ""};
    for (const vkr::TreEntry& e : archive.Directory()) {
        if (e.Name().size() > vkr::kTreNameSize) __builtin_trap();
        names.emplace_back(e.Name());
    }
    char buf[4096];
    for (const std::string& name : names) {
        std::FILE* f = nullptr;
        uint32_t memberSize = 0;
        const vkr::TreEntry* first = nullptr;
        for (const vkr::TreEntry& e : archive.Directory())
            if (!first && e.Name() == name) first = &e;
        const bool found = archive.Find(name, f, memberSize);
        if (found != (first != nullptr)) __builtin_trap();
        if (!found) continue;
        if (memberSize != first->dataSize) __builtin_trap();
        const size_t want = memberSize < sizeof(buf) ? memberSize : sizeof(buf);
        const size_t got = std::fread(buf, 1, want, f);
        const std::string_view expected =
            first->dataOffset >= size ? std::string_view() : file.substr(first->dataOffset, want);
        if (std::string_view(buf, got) != expected) __builtin_trap();
    }
    return 0;
}
