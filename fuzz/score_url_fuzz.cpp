// The score-board URL on arbitrary user names: only printable bytes outside the escape set
// and "%xx" escapes reach the URL, cleaning is idempotent and a built URL never exceeds
// its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scoreboard.h"

namespace {

// What may stand raw in the URL: printable ASCII outside the name's escape set.
bool UrlSafe(char c) {
    const auto b = static_cast<unsigned char>(c);
    constexpr std::string_view kEscaped = "$&+,/:;=?@ <>#%{}|\\~[]`";
    return b >= 0x21 && b <= 0x7e && kEscaped.find(c) == std::string_view::npos;
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 255) size = 255;  // the option's name holds 255 characters
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const tess::CleanedName n = tess::CleanUserName(raw);
    for (std::size_t i = 0; i < n.escaped.size(); ++i) {
        if (n.escaped[i] == '%') {
            if (i + 2 >= n.escaped.size()) std::abort();
            if (!HexDigit(n.escaped[i + 1]) || !HexDigit(n.escaped[i + 2])) std::abort();
            i += 2;
        } else if (!UrlSafe(n.escaped[i])) {
            std::abort();
        }
    }
    if (tess::CleanUserName(n.name).name != n.name) std::abort();
    tess::ScoreFigures figures;
    figures.score = static_cast<int32_t>(size * 7919u);
    if (const auto url = tess::BuildScoreUrl({"127.0.0.1", 8080}, n, figures)) {
        if (url->size() > tess::kScoreUrlCapacity - 1) std::abort();
    }
    return 0;
}
