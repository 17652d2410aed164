/*
 * Writes and reads "tess_ogl.cfg". FormatPluginSettings turns the settings into nine lines, each a
 * key, a blank and a value, ended by CR LF. ApplyPluginSettingsText reads the lines back with the
 * delimited-item reader, taking each item's first word as the key and its last word as the value.
 * Afterwards it rebuilds the mode text from the two sizes.
 */
#include "plugin_settings.h"

#include <algorithm>
#include <utility>

#include "option_items.h"
#include "tess/text_case.h"
#include "text_codec.h"

namespace launcher {
namespace {

// An exact, case-sensitive match against one of the list's item texts.
template <std::size_t N>
bool IsItem(const std::array<const char*, N>& items, std::string_view text) {
    return std::any_of(items.begin(), items.end(), [&](const char* item) { return text == item; });
}

}  // namespace

std::string FormatPluginSettings(const OptionSettings& s) {
    auto flag = [](bool on) { return on ? std::string("\"TRUE\"") : std::string("\"FALSE\""); };
    const int fixedW = FixedWidth(s.fixedSize);
    const int fixedH = FixedHeight(s.fixedSize);
    auto size = [&](const std::string& text, int start, int fixed) {
        // Without upscaled menus the fixed size is written and the boxes are ignored: S800 writes
        // width 800 and height 600.
        if (!s.upscaledMenus) return std::to_string(fixed);
        // A box that PluginSizeText refuses falls back to the start value.
        return PluginSizeText(text, start).value_or(std::to_string(start));
    };
    std::string width = size(s.xRes, kPluginStartWidth, fixedW);
    std::string height = size(s.yRes, kPluginStartHeight, fixedH);
    // A selection outside the list, including "" for none, writes the plug-in's start value.
    std::string aniso = IsItem(kAnisotropyItems, s.maxAnisotropy) ? s.maxAnisotropy : kPluginStartAnisotropy;
    std::string fsaa = IsItem(kFsaaItems, s.fsaa) ? s.fsaa : kPluginStartFsaa;
    const std::pair<const char*, std::string> lines[] = {
        {"width", width},
        {"height", height},
        {"fullscreen", flag(!s.windowed)},
        {"fastScaling", flag(false)},
        {"scaleBackground", flag(s.upscaledMenus)},
        {"maxAnisotropy", aniso},
        {"FSAASamples", fsaa},
        {"starbox", flag(s.starBox)},
        {"treFileName", "\"TESS_OGL.tre\""},
    };
    std::string out;
    // Example: the first line is "width 1024" followed by CR LF.
    for (const auto& [key, value] : lines) out.append(key).append(" ").append(value).append("\r\n");
    return out;
}

void ApplyPluginSettingsText(std::string_view bytes, OptionSettings& s) {
    constexpr std::string_view quotedTrue = "\"TRUE\"";
    std::size_t pos = 0;
    std::string_view item;
    // any stays false only for an empty text, which leaves the mode text as it was.
    bool any = false;
    // Items split at commas as well as line ends. An item whose key matches nothing is skipped.
    while (NextDelimitedItem(bytes, pos, item)) {
        any = true;
        const std::string_view key = FirstWordOf(item);
        const std::string_view value = LastWordOf(item);
        // Keys compare without case, values with it.
        if (tess::EqualNoCase(key, "width")) {
            s.xRes = Cp1252ToUtf8(value);
        } else if (tess::EqualNoCase(key, "height")) {
            s.yRes = Cp1252ToUtf8(value);
        } else if (tess::EqualNoCase(key, "fullscreen")) {
            // Any value but exactly "TRUE" in double quotes, including TRUE without quotes, means
            // windowed.
            s.windowed = value != quotedTrue;
        } else if (tess::EqualNoCase(key, "starbox")) {
            s.starBox = value == quotedTrue;
        } else if (tess::EqualNoCase(key, "scalebackground")) {
            s.upscaledMenus = value == quotedTrue;
        } else if (tess::EqualNoCase(key, "maxanisotropy")) {
            // The anisotropy value is normalised first, so "08" or "8.0" select "8". A value
            // outside the list keeps the previous selection.
            std::string number = LeadingNumberText(value);
            if (IsItem(kAnisotropyItems, number)) s.maxAnisotropy = number;
        } else if (tess::EqualNoCase(key, "fsaasamples")) {
            // FSAA is compared raw, so "02" matches no item and is ignored.
            if (IsItem(kFsaaItems, value)) s.fsaa = value;
        }
    }
    // Every item sets the mode text from the sizes; the last one's is what stays.
    if (any) s.modeText = s.xRes + " x " + s.yRes;
}

}  // namespace launcher
