// Opens arbitrary bytes as an archive from memory, looks up every listed member and
// a few fixed names, and reads each member as the star box would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vkr/tre_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0');  // fmemopen wants a buffer of at least one byte
    tess::GameFile file(fmemopen(bytes.data(), size ? size : 1, "rb"));
    vkr::TreArchive archive;
    if (!archive.Open(std::move(file))) return 0;

    std::vector<std::string> names = {"nebulas\\stars\\sides.tga", "nebulas\\stars\\top.tga", ""};
    for (const vkr::TreEntry& e : archive.Directory()) names.emplace_back(e.Name());
    char buf[4096];
    for (const std::string& name : names) {
        std::FILE* f = nullptr;
        uint32_t memberSize = 0;
        if (!archive.Find(name, f, memberSize)) continue;
        size_t want = memberSize < sizeof(buf) ? memberSize : sizeof(buf);
        (void)std::fread(buf, 1, want, f);
    }
    return 0;
}
