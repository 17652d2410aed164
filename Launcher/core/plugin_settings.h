// "tess_ogl.cfg", the OpenGL plug-in's settings: nine key and value lines.
#pragma once

#include <string>
#include <string_view>

#include "option_settings.h"

namespace launcher {

inline constexpr const char* kPluginSettingsFile = "tess_ogl.cfg";

// The exact bytes of the file for these settings. A size box that UnwritableSizeBox
// names gets the start value here; callers refuse such settings first.
std::string FormatPluginSettings(const OptionSettings& s);

// Read-back into the settings, leaving whatever the file does not set as it is.
void ApplyPluginSettingsText(std::string_view bytes, OptionSettings& s);

}  // namespace launcher
