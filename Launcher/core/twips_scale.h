// The forms are laid out in twips (1/1440 inch); 15 twips are one pixel at 96 dots per inch.
#pragma once

namespace launcher {

inline constexpr int kLayoutDpi = 96;

// Rounded to the nearest pixel at the given dots per inch.
constexpr int TwipsToPixels(int twips, int dpi = kLayoutDpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + 720) / 1440 : -((-scaled + 719) / 1440));
}

}  // namespace launcher
