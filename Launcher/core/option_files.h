// The launcher's two option files in the working folder: "ts_options.cfg" for the
// extension and "tess_ogl.cfg" for the OpenGL plug-in. A front end copies its controls
// into an OptionSettings; these functions write the files from it or read them back.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "extension_options.h"
#include "option_items.h"
#include "option_settings.h"
#include "plugin_settings.h"
#include "text_codec.h"

namespace launcher {

// Replaces one game file with the bytes, atomically; false when it could not.
using GameFileWriter = std::function<bool(std::string_view name, std::string_view bytes)>;
bool WriteGameFileReplacing(std::string_view name, std::string_view bytes);

// What OK saved. Either both files change or neither does; only when putting the old
// "tess_ogl.cfg" back fails as well does pluginSaved stay true beside a failure.
struct WriteOutcome {
    std::string failedFile;  // the file that could not be written; empty on success
    bool extensionSaved = false;
    bool pluginSaved = false;
    explicit operator bool() const { return failedFile.empty(); }
};

// Writes "ts_options.cfg" and, when OpenGL is chosen, "tess_ogl.cfg" (first) into the
// working folder. When the record fails after the plug-in's file was replaced, the
// previous plug-in file is put back (or the new one removed when there was none). The
// user name is written in `names`.
WriteOutcome WriteOptionFiles(const OptionSettings& s, const GameFileWriter& write = WriteGameFileReplacing,
                              const CodePage& names = Windows1252());

// The dialog's load: both files from the working folder into the settings,
// "tess_ogl.cfg" when it exists, then "ts_options.cfg"; what neither sets keeps its state
// (without "tess_ogl.cfg", the plug-in's controls keep the dialog's initial states).
void ReadOptionFiles(OptionSettings& s, const CodePage& names = Windows1252());

// Cancel: the z-buffer depth, the fixed size and the fighter distance from the saved record.
void RestoreSavedOptions(OptionSettings& s);

// The messages a front end shows when OK could not save (the outcome of a failed write),
// or when a size box holds what the plug-in's file cannot take.
std::string WriteFailureMessage(const WriteOutcome& outcome);
std::string UnwritableSizeMessage(const char* box, std::string_view text);

}  // namespace launcher
