// The ts_options.cfg line reader on arbitrary bytes: it never runs past the name's room
// and always leaves the name terminated. Whatever settings the launcher reads back from
// the same bytes, the record its writer makes of them reads here into the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "option_files.h"
#include "options.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tess::ExtensionOptions o;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (tess::ParseExtensionOptions(text, o))
        Require(std::memchr(o.userName.data(), '\0', o.userName.size()));

    launcher::OptionSettings s;
    launcher::ApplyExtensionOptionsText(text, s);
    const std::string record = launcher::FormatExtensionOptions(s);
    tess::ExtensionOptions written;
    Require(tess::ParseExtensionOptions(record, written));
    Require(written.extendFighterDistance == (s.extendFighterDistance ? 1 : 0));
    Require(written.fixMovieSkipping == (s.fixMovieSkipping ? 1 : 0));
    Require(written.sendScores == (s.sendScores ? 1 : 0));
    // The name arrives whole, with its quotes, as one word.
    Require(std::string(written.userName.data()) == "\"" + launcher::EncodeUserName(s.userName) + "\"");
    return 0;
}
