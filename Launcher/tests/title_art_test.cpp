#include "title_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace launcher {
namespace {

TEST(LauncherTitleArt, StarsLieInThePictureInTheirFixedPlaces) {
    const std::span<const TitleStar> stars = TitleStars();
    ASSERT_EQ(stars.size(), static_cast<std::size_t>(kTitleStarCount));
    int big = 0;
    for (const TitleStar& s : stars) {
        EXPECT_GE(s.x, 0);
        EXPECT_LT(s.x, kTitleWidth);
        EXPECT_GE(s.y, 0);
        EXPECT_LT(s.y, kTitleHeight);
        EXPECT_GE(s.grey, 110);
        EXPECT_LE(s.grey, 254);
        EXPECT_EQ(s.blue, std::min(255, s.grey + 30));
        big += s.big;
    }
    EXPECT_EQ(big, 21);
    // Both front ends draw these very places: a changed sequence moves every star.
    struct Pinned {
        std::size_t index;
        double x, y;
        int grey;
    };
    const Pinned pinned[] = {{0, 222.1981942653656, 132.93359261751175, 128},
                             {1, 144.1923725605011, 99.74017035961151, 120},
                             {219, 32.68177270889282, 38.79573971033096, 192}};
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.index);
        EXPECT_DOUBLE_EQ(stars[p.index].x, p.x);
        EXPECT_DOUBLE_EQ(stars[p.index].y, p.y);
        EXPECT_EQ(stars[p.index].grey, p.grey);
    }
    EXPECT_EQ(TitleStars().data(), stars.data());
}

TEST(LauncherTitleArt, EmblemIsSevenPointedHexagonsWithGapsInsideItsPicture) {
    struct Case {
        const char* what;
        ArtPoint centre;
        double radius;
        int side, height;  // the picture it is drawn in
    };
    const Case cases[] = {{"title", kTitleEmblemCentre, kTitleEmblemRadius, kTitleWidth, kTitleHeight},
                          {"icon", kIconEmblemCentre, kIconEmblemRadius, kIconSide, kIconSide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cells = EmblemCells(c.centre, c.radius);
        EXPECT_DOUBLE_EQ(cells[0].centre.x, c.centre.x);
        EXPECT_DOUBLE_EQ(cells[0].centre.y, c.centre.y);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            const ArtPoint m = cells[i].centre;
            if (i > 0) {
                // Neighbours in steps of 60 degrees, a cell's width apart.
                const double a = std::numbers::pi / 3 * static_cast<double>(i - 1);
                EXPECT_NEAR(m.x, c.centre.x + c.radius * std::sqrt(3.0) * std::cos(a), 1e-9);
                EXPECT_NEAR(m.y, c.centre.y + c.radius * std::sqrt(3.0) * std::sin(a), 1e-9);
            }
            for (std::size_t k = 0; k < 6; ++k) {
                const ArtPoint p = cells[i].corners[k];
                EXPECT_NEAR(std::hypot(p.x - m.x, p.y - m.y), 0.92 * c.radius, 1e-9);
                EXPECT_GE(p.x, 0);
                EXPECT_LE(p.x, c.side);
                EXPECT_GE(p.y, 0);
                EXPECT_LE(p.y, c.height);
            }
            // A point at the bottom and one at the top, so the cells' sides are upright.
            EXPECT_NEAR(cells[i].corners[1].x, m.x, 1e-9);
            EXPECT_NEAR(cells[i].corners[4].x, m.x, 1e-9);
            EXPECT_GT(cells[i].corners[1].y, m.y);
            // The upright sides lie short of the half-way line to the right-hand neighbour.
            EXPECT_LT(cells[i].corners[0].x - m.x, c.radius * std::sqrt(3.0) / 2);
        }
    }
}

}  // namespace
}  // namespace launcher
