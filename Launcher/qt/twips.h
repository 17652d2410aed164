// The forms' twips as Qt pixels at the layout's 96 dots per inch (dense screens scale
// whole forms).
#pragma once

#include <QRect>

#include "form_layouts.h"
#include "twips_scale.h"

namespace launcher {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

inline QRect TwipsRect(const ControlLayout& c) { return TwipsRect(c.left, c.top, c.width, c.height); }

}  // namespace launcher
