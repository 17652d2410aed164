/*
 * Writes and reads the two option files through the tess game-file helpers. WriteOptionFiles
 * builds the extension record once. Outside OpenGL it writes only that record. Under OpenGL it
 * writes the plug-in file first and keeps that file's old bytes so a failed record can be undone.
 * The WriteOutcome it returns is what WriteFailureMessage words. ReadOptionFiles applies the
 * plug-in file before the record, so the record is applied last.
 */
#include "option_files.h"

#include <filesystem>
#include <optional>

#include "tess/game_files.h"

namespace launcher {

bool WriteGameFileReplacing(std::string_view name, std::string_view bytes) {
    return tess::WriteGameFileAtomic(name, bytes);
}

WriteOutcome WriteOptionFiles(const OptionSettings& s, const GameFileWriter& write, const CodePage& names) {
    WriteOutcome out;
    const std::string record = FormatExtensionOptions(s, names);
    // Outside OpenGL the plug-in file is left untouched and the outcome never marks it saved.
    if (s.renderer != Renderer::OpenGL) {
        if (write(kExtensionOptionsFile, record))
            out.extensionSaved = true;
        else
            out.failedFile = kExtensionOptionsFile;
        return out;
    }
    // The plug-in's file goes first, so that its old bytes can be put back when the
    // record then fails; a file that cannot be kept aside is not replaced at all.
    const bool hadPluginFile = tess::GameFileExists(kPluginSettingsFile);
    std::optional<std::string> previous;
    if (hadPluginFile) previous = tess::ReadGameFile(kPluginSettingsFile, false);
    // An existing plug-in file whose old bytes could not be read counts as a failure before
    // anything is written, so neither file changes.
    if ((hadPluginFile && !previous) || !write(kPluginSettingsFile, FormatPluginSettings(s))) {
        out.failedFile = kPluginSettingsFile;
        return out;
    }
    if (write(kExtensionOptionsFile, record)) {
        out.extensionSaved = out.pluginSaved = true;
        return out;
    }
    out.failedFile = kExtensionOptionsFile;
    std::error_code ec;
    // The undo writes the old bytes back, or deletes the new file when there was none before; the
    // error_code form of remove reports a failure instead of throwing.
    const bool restored = previous ? write(kPluginSettingsFile, *previous)
                                   : std::filesystem::remove(tess::ResolveGameName(kPluginSettingsFile), ec);
    // Example: the record fails and the undo succeeds, giving failedFile "ts_options.cfg" with
    // both flags false. Only a failed undo leaves pluginSaved true, which switches
    // WriteFailureMessage to its longer text.
    out.pluginSaved = !restored;
    return out;
}

void ReadOptionFiles(OptionSettings& s, const CodePage& names) {
    // Without the plug-in file, the plug-in fields keep whatever the caller passed in.
    if (tess::GameFileExists(kPluginSettingsFile))
        if (std::optional<std::string> text = tess::ReadGameFile(kPluginSettingsFile, true))
            ApplyPluginSettingsText(*text, s);
    if (std::optional<std::string> text = tess::ReadGameFile(kExtensionOptionsFile, true))
        ApplyExtensionOptionsText(*text, s, names);
}

void RestoreSavedOptions(OptionSettings& s) {
    if (std::optional<std::string> text = tess::ReadGameFile(kExtensionOptionsFile, true))
        RestoreSavedOptionsText(*text, s);
}

std::string WriteFailureMessage(const WriteOutcome& outcome) {
    if (outcome.pluginSaved)
        return "Could not write \"" + outcome.failedFile + "\" in the game folder. The OpenGL settings in \"" +
               kPluginSettingsFile + "\" were saved; the other options were not.";
    return "Could not write \"" + outcome.failedFile + "\" in the game folder; the options were not saved.";
}

// box is the word UnwritableSizeBox returns, "width" or "height".
std::string UnwritableSizeMessage(const char* box, std::string_view text) {
    return std::string("The ") + box + " \"" + std::string(text) +
           "\" is not a number of pixels. Type a whole number from 1 to " + std::to_string(kMaxWindowSide) +
           ", or pick a size from the list.";
}

}  // namespace launcher
