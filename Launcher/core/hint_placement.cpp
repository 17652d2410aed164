/*
 * Puts the hint's top-left so its right edge meets the button's right edge and its top sits one
 * gap below the button.
 */
#include "hint_placement.h"

namespace launcher {

ScreenPoint HintTopLeft(ScreenPoint dialogOuter, ScreenPoint frame, PlaceRect button, int hintOuterWidth, int gap) {
    return {frame.x + dialogOuter.x + button.left - hintOuterWidth + button.width,
            frame.y + dialogOuter.y + button.top + button.height + gap};
}

}  // namespace launcher
