/*
 * Converts between the option settings and the extension's one-line record: seven comma-terminated
 * integers, then the quoted user name in the given code page. The readers apply each field only
 * when it is present and recognised, and leave the setting as it was otherwise.
 * RestoreSavedOptionsText takes just the first three fields, for Cancel.
 */
#include "extension_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "option_items.h"
#include "text_codec.h"

namespace launcher {
namespace {

// Only an exact match counts. Any other width, custom sizes included, yields nothing, so the
// caller keeps its current fixed size.
std::optional<FixedSize> FixedSizeOfWidth(double width) {
    if (width == 640) return FixedSize::S640;
    if (width == 800) return FixedSize::S800;
    if (width == 1024) return FixedSize::S1024;
    return std::nullopt;
}

}  // namespace

std::string FormatExtensionOptions(const OptionSettings& s, const CodePage& names) {
    // Code 2 is DirectX with a 16-bit z-buffer and 4 is DirectX with any other depth. Code 5 is
    // OpenGL whatever the depth. The readers decode the same three numbers.
    int rendererType = s.zBuffer == ZBuffer::Depth16 ? 2 : 4;
    if (s.renderer == Renderer::OpenGL) rendererType = 5;
    // With OpenGL and upscaled menus the record says 640, whatever fixed size is chosen.
    int screenWidth = (s.renderer == Renderer::OpenGL && s.upscaledMenus) ? 640 : FixedWidth(s.fixedSize);
    int capship =
        kCapshipDistances[static_cast<std::size_t>(std::clamp(s.capshipPosition, 0, kCapshipPositions - 1))];
    // Disabled asteroids write 50. Enabled ones write 50 + 45 × position, so position 2 gives 140.
    int asteroids =
        s.asteroidEnabled ? std::clamp(s.asteroidPosition, 0, kAsteroidPositions - 1) * 45 + 50 : 50;
    std::string line;
    for (int v : {rendererType, screenWidth, s.extendFighterDistance ? 1 : 0, capship, asteroids,
                  s.fixMovieSkipping ? 1 : 0, s.sendScores ? 1 : 0}) {
        char digits[16];
        // to_chars writes the digits without a terminator, and ptr marks their end. Every number,
        // the last one included, gets a trailing comma.
        line.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr).push_back(',');
    }
    line.append("\"").append(EncodeUserName(s.userName, names)).append("\"\r\n");
    return line;
}

void ApplyExtensionOptionsText(std::string_view bytes, OptionSettings& s, const CodePage& names) {
    std::array<std::string_view, 8> items;
    const std::size_t count = LeadingItems(bytes, items);
    auto number = [&](std::size_t i) -> std::optional<double> {
        return i < count ? ParseNumberItem(items[i]) : std::nullopt;
    };
    if (std::optional<double> r = number(0)) {
        if (*r == 2) {
            s.zBuffer = ZBuffer::Depth16;
            s.renderer = Renderer::DirectX;
        } else if (*r == 4) {
            s.zBuffer = ZBuffer::Depth32;
            s.renderer = Renderer::DirectX;
        } else if (*r == 5) {
            s.renderer = Renderer::OpenGL;
        }
    }
    if (std::optional<double> w = number(1))
        if (std::optional<FixedSize> size = FixedSizeOfWidth(*w)) s.fixedSize = *size;
    // A 1 turns the extended distance on. No value turns it off here.
    if (std::optional<double> f = number(2); f && *f == 1) s.extendFighterDistance = true;
    if (std::optional<double> d = number(3)) {
        auto it = std::find(kCapshipDistances.begin(), kCapshipDistances.end(), *d);
        if (it != kCapshipDistances.end())
            s.capshipPosition = static_cast<int>(it - kCapshipDistances.begin());
    }
    if (std::optional<double> a = number(4)) {
        // This is the inverse of the writer: 140 gives round(90 / 45) = 2. Results outside the
        // slider's range are ignored, and asteroidEnabled is never touched.
        const double position = std::round((*a - 50.0) / 45.0);
        if (position >= 0 && position < kAsteroidPositions) s.asteroidPosition = static_cast<int>(position);
    }
    if (std::optional<double> m = number(5)) s.fixMovieSkipping = *m == 1;
    if (std::optional<double> u = number(6)) s.sendScores = *u == 1;
    if (count > 7) s.userName = DecodeUserName(items[7], names);
}

void RestoreSavedOptionsText(std::string_view bytes, OptionSettings& s) {
    std::array<std::string_view, 3> items;
    // With fewer than three leading items, nothing is changed.
    if (LeadingItems(bytes, items) < items.size()) return;
    if (std::optional<double> r = ParseNumberItem(items[0])) {
        if (*r == 2) s.zBuffer = ZBuffer::Depth16;
        if (*r == 4) s.zBuffer = ZBuffer::Depth32;
    }
    if (std::optional<double> w = ParseNumberItem(items[1]))
        if (std::optional<FixedSize> size = FixedSizeOfWidth(*w)) s.fixedSize = *size;
    if (std::optional<double> f = ParseNumberItem(items[2]); f && *f == 1) s.extendFighterDistance = true;
}

}  // namespace launcher
