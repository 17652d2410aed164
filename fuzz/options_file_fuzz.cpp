// The ts_options.cfg line reader on arbitrary bytes: it never runs past the name's room
// and always leaves the name terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tess::ExtensionOptions o;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (tess::ParseExtensionOptions(text, o)) {
        if (std::memchr(o.userName.data(), '\0', o.userName.size()) == nullptr) std::abort();
    }
    return 0;
}
