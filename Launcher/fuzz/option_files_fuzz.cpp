// Feeds arbitrary bytes to both read-backs and to the writer's formatting of what they read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "option_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    launcher::OptionSettings s;
    launcher::ApplyPluginSettingsText(bytes, s);
    launcher::ApplyExtensionOptionsText(bytes, s);
    launcher::RestoreSavedOptionsText(bytes, s);
    std::string line = launcher::FormatExtensionOptions(s);
    std::string table = launcher::FormatPluginSettings(s);
    // The record stays one line whatever was read.
    if (line.find('\n') != line.size() - 1) __builtin_trap();
    (void)table;
    return 0;
}
