// The geometry of the title picture and of the icon's emblem, which both front ends draw
// with their own painting tools.
#pragma once

#include <array>
#include <span>

namespace launcher {

inline constexpr int kTitleWidth = 340;
inline constexpr int kTitleHeight = 269;

// One star of the title picture, in the picture's pixels.
struct TitleStar {
    double x, y;  // 0 <= x < kTitleWidth, 0 <= y < kTitleHeight
    int grey;     // red and green, 110 to 254
    int blue;     // a little bluer than grey, at most 255
    bool big;     // about one in ten
};
inline constexpr int kTitleStarCount = 220;

// The picture's stars, from a fixed sequence so that they sit in the same places on
// every run and in both front ends.
std::span<const TitleStar> TitleStars();

struct ArtPoint {
    double x, y;
};

// The tessellated emblem: seven hexagons with a point at the top, the middle one first and
// six around it, each drawn a little smaller than its cell so that gaps show between them.
struct EmblemCell {
    ArtPoint centre;
    std::array<ArtPoint, 6> corners;
};
std::array<EmblemCell, 7> EmblemCells(ArtPoint centre, double radius);

// Where the title picture and the 32 x 32 icon put the emblem.
inline constexpr ArtPoint kTitleEmblemCentre{kTitleWidth / 2.0, 78};
inline constexpr double kTitleEmblemRadius = 22;
inline constexpr int kIconSide = 32;
inline constexpr ArtPoint kIconEmblemCentre{16, 16};
inline constexpr double kIconEmblemRadius = 5.4;

}  // namespace launcher
