// "ts_options.cfg", the extension's record: one line of seven numbers and the user name.
#pragma once

#include <string>
#include <string_view>

#include "option_settings.h"
#include "text_codec.h"

namespace launcher {

inline constexpr const char* kExtensionOptionsFile = "ts_options.cfg";

// The exact bytes of the record for these settings, the name in the code page.
std::string FormatExtensionOptions(const OptionSettings& s, const CodePage& names = Windows1252());

// Read-back into the settings, leaving whatever the record does not set as it is.
void ApplyExtensionOptionsText(std::string_view bytes, OptionSettings& s, const CodePage& names = Windows1252());

// Cancel: the z-buffer depth, the fixed size and the fighter distance from the record.
void RestoreSavedOptionsText(std::string_view bytes, OptionSettings& s);

}  // namespace launcher
