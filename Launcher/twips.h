// The forms are laid out in twips; 15 twips are one pixel at 96 dots per inch.
#pragma once

#include <QRect>

namespace launcher {

constexpr int Px(int twips) { return (twips + 7) / 15; }

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace launcher
