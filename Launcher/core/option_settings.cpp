/*
 * Rules for the dialog's choices. It checks a size box's text for the plug-in file and gives the
 * fixed sizes in pixels. RefreshPanels chooses the visible panels and, outside windowed mode,
 * copies the mode list's text into the size boxes.
 */
#include "option_settings.h"

#include <algorithm>
#include <charconv>

#include "option_items.h"

namespace launcher {

std::optional<std::string> PluginSizeText(std::string_view text, int startValue) {
    std::string_view t = TrimBlanks(text);
    // A box holding only blanks counts as empty and takes the start value.
    if (t.empty()) return std::to_string(startValue);
    // Only digits pass, so signs, points and inner blanks are refused. "0" and anything above
    // kMaxWindowSide fail the range check, and a number too big for int fails in from_chars.
    // "0800" is rewritten as "800".
    if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || value < 1 || value > kMaxWindowSide)
        return std::nullopt;
    return std::to_string(value);
}

const char* UnwritableSizeBox(const OptionSettings& s) {
    // Other choices never write the box texts, so nothing is refused for them.
    if (s.renderer != Renderer::OpenGL || !s.upscaledMenus) return nullptr;
    if (!PluginSizeText(s.xRes, kPluginStartWidth)) return "width";
    if (!PluginSizeText(s.yRes, kPluginStartHeight)) return "height";
    return nullptr;
}

int FixedWidth(FixedSize size) {
    switch (size) {
        case FixedSize::S800:
            return 800;
        case FixedSize::S1024:
            return 1024;
        // S640 and any unlisted value give 640 x 480.
        default:
            return 640;
    }
}

int FixedHeight(FixedSize size) {
    switch (size) {
        case FixedSize::S800:
            return 600;
        case FixedSize::S1024:
            return 768;
        default:
            return 480;
    }
}

std::string ModeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

PanelView RefreshPanels(OptionSettings& s) {
    PanelView v;
    if (s.renderer == Renderer::OpenGL) {
        v.openGLOptions = true;
        v.customRes = s.upscaledMenus;
        v.fixedSizes = !s.upscaledMenus;
    } else {
        v.fixedSizes = true;
    }
    v.sizeBoxesEnabled = s.windowed;
    if (!s.windowed) {
        // Example: mode text "1024 x 768" gives xRes "1024" and yRes "768"; an empty mode text
        // empties both boxes.
        s.xRes = FirstWord(s.modeText);
        s.yRes = LastWord(s.modeText);
    }
    return v;
}

}  // namespace launcher
