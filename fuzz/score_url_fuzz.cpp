// The score-board URL on arbitrary user names: only unreserved bytes and "%xx" escapes
// reach the URL, cleaning is idempotent and a built URL never exceeds its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scoreboard.h"

namespace {

bool UrlSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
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
