// Feeds arbitrary bytes to both read-backs and to the writer's formatting of what they read.
// The writer's files read back to themselves: settings read from what was written, and
// written again, give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "option_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    launcher::OptionSettings s;
    launcher::ApplyPluginSettingsText(bytes, s);
    launcher::ApplyExtensionOptionsText(bytes, s);
    launcher::RestoreSavedOptionsText(bytes, s);
    const std::string line = launcher::FormatExtensionOptions(s);
    const std::string table = launcher::FormatPluginSettings(s);
    // The record stays one line whatever was read.
    if (line.find('\n') != line.size() - 1) __builtin_trap();

    launcher::OptionSettings again = s;
    launcher::ApplyExtensionOptionsText(line, again);
    if (launcher::FormatExtensionOptions(again) != line) __builtin_trap();
    again = s;
    launcher::ApplyPluginSettingsText(table, again);
    if (launcher::FormatPluginSettings(again) != table) __builtin_trap();
    return 0;
}
