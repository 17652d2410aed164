// Where a hint window goes: just below its "?" button, right edges in line.
#pragma once

namespace launcher {

// The gap between the button's bottom and the hint's top.
inline constexpr int kHintGapTwips = 300;

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
struct PlaceRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// All in one unit (pixels or twips). dialogOuter is the options dialog's outer top-left
// on the screen, frame the top-left of the button's frame in the dialog, button the
// button's place in the frame, gap kHintGapTwips in that unit. Nothing keeps the result
// on the screen.
ScreenPoint HintTopLeft(ScreenPoint dialogOuter, ScreenPoint frame, PlaceRect button, int hintOuterWidth, int gap);

}  // namespace launcher
