/*
 * Builds the title picture's fixed geometry. A star field comes from a seeded linear congruential
 * generator; it is made once and then shared. The emblem is seven hexagons: a centre cell ringed
 * by six neighbours.
 */
#include "title_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace launcher {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A linear congruential sequence with a fixed seed: the stars are part of the picture.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The top 24 bits of the state, divided by 2^24, give a value in [0, 1).
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

  private:
    uint32_t state_;
};

std::array<TitleStar, kTitleStarCount> MakeStars() {
    std::array<TitleStar, kTitleStarCount> stars{};
    // A fixed seed gives the same stars on every run.
    Lcg rng(0x7e55a2a1u);
    for (TitleStar& s : stars) {
        s.x = rng.Next() * kTitleWidth;
        s.y = rng.Next() * kTitleHeight;
        // grey runs from 110 to 254; blue below is grey plus 30, capped at 255.
        s.grey = 110 + static_cast<int>(rng.Next() * 145);
        s.blue = std::min(255, s.grey + 30);
        // About one star in ten is big.
        s.big = rng.Next() >= 0.9;
    }
    return stars;
}

}  // namespace

std::span<const TitleStar> TitleStars() {
    // Built on the first call; later calls return views of the same array.
    static const std::array<TitleStar, kTitleStarCount> stars = MakeStars();
    return stars;
}

std::array<EmblemCell, 7> EmblemCells(ArtPoint centre, double radius) {
    std::array<EmblemCell, 7> cells{};
    // Corners at 30° plus multiples of 60° give pointy-top hexagons, whose edge-sharing neighbours
    // sit radius·√3 apart.
    const double step = radius * std::sqrt(3.0);
    // Drawn at 92% of the radius, so neighbouring cells leave a thin gap.
    const double drawn = radius * 0.92;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EmblemCell& cell = cells[i];
        if (i == 0) {
            cell.centre = centre;
        } else {
            // Neighbour i sits at (i − 1)·60°, covering 0° to 300°.
            const double a = kPi / 3.0 * static_cast<double>(i - 1);
            cell.centre = {centre.x + step * std::cos(a), centre.y + step * std::sin(a)};
        }
        for (std::size_t k = 0; k < cell.corners.size(); ++k) {
            // The 30° offset makes each neighbour direction face the midpoint of an edge.
            const double b = kPi / 3.0 * static_cast<double>(k) + kPi / 6.0;
            cell.corners[k] = {cell.centre.x + drawn * std::cos(b), cell.centre.y + drawn * std::sin(b)};
        }
    }
    return cells;
}

}  // namespace launcher
