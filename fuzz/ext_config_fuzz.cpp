// The config\ reading rules and the tess_1.cfg parser on arbitrary text: words and
// lines stay inside their buffers, numbers never overflow, a formatted text stays
// inside its buffer whatever format it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "archives.h"
#include "bounded_format.h"
#include "config_reader.h"

namespace {

constexpr size_t kGuard = 8;

// A buffer of `size` bytes followed by guard bytes that must stay untouched.
struct Guarded {
    explicit Guarded(size_t size) : size(size), bytes(size + kGuard, '\x5a') {}
    bool GuardsIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != '\x5a') return false;
        return true;
    }
    size_t size;
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (size_t cap : {size_t{1}, size_t{20}, size_t{100}, size_t{256}}) {
        tess::ConfigText words(text);
        Guarded word(cap);
        while (words.NextWord(word.bytes.data(), word.size)) {
            if (!word.GuardsIntact() || std::strlen(word.bytes.c_str()) >= cap) std::abort();
            (void)tess::IsEndWord(word.bytes.c_str());
            (void)tess::WordToInt(word.bytes.c_str());
            (void)tess::WordToReal(word.bytes.c_str());
            (void)tess::Tess1WordValue(word.bytes.c_str());
        }
        tess::ConfigText lines(text);
        Guarded line(cap);
        while (lines.NextLine(line.bytes.data(), line.size))
            if (!line.GuardsIntact()) std::abort();
    }

    for (const tess::Tess1Line& l : tess::ParseTess1Config(text))
        if (std::strlen(l.first) >= tess::kTess1WordSize || std::strlen(l.second) >= tess::kTess1WordSize)
            std::abort();

    // Score texts become formats: any text, one integer, a bounded buffer.
    std::string format(text.substr(0, 300));
    Guarded out(256);
    size_t n =
        tess::FormatWithOneInt(out.bytes.data(), out.size, format.c_str(), static_cast<int32_t>(size) - 7);
    if (n >= out.size || !out.GuardsIntact() || std::strlen(out.bytes.c_str()) != n) std::abort();
    return 0;
}
