// What the demo game folder holds and what the demo host plays in it, shared by the
// folder maker, the demo host and the end-to-end test so that all three agree.
#pragma once

#include <array>
#include <cstdint>

#include "option_files.h"

namespace demo {

struct DataFile {
    const char* name;
    const char* text;
};

// The archives: the data archive, then the simulator archive last with the highest
// priority, and the loose-file filter the upload check asks for.
inline constexpr const char* kTess1Config =
    "install no_folders 0\r\n"
    "all tess_data.tre 1\r\n"
    "all tess_sim.tre 10\r\n"
    "end\r\n";

inline constexpr std::array<DataFile, 8> kDataFiles{{
    {"config\\vdu.cfg", "end\r\n"},
    {"config\\gun_conv.cfg", "end\r\n"},
    {"config\\palx_dis.cfg", "end\r\n"},
    {"config\\mines.cfg", "end\r\n"},
    // The sector reader logs its count and last name; an empty list would log "(null)".
    {"config\\sectors.cfg", "Kethra Vexmoor Tessaral end\r\n"},
    {"config\\corvette.cfg", "end\r\n"},
    {"config\\dam_vdu.cfg", "hull shields engines weapons sensors comms cockpit cargo\r\n"},
    {"config\\score_ex.txt",
     "#3TIME LEFT: \r\n"
     "#4TARGET DOWN: %d POINTS\r\n"
     "#5KILLS: %d\r\n"
     "#5ACCURACY: %d%%\r\n"
     "#5TIME: %d S\r\n"
     "end\r\n"},
}};

// The simulator archive's members never change: the build expects their digest.
inline constexpr std::array<DataFile, 2> kSimMembers{{
    {"missions\\s9.mis", "; simulator mission 9: gunnery range\r\nwaves 3\r\ntargets 12\r\n"},
    {"missions\\s0.mis", "; simulator mission 0: flight school\r\nwaves 1\r\ntargets 4\r\n"},
}};

inline constexpr const char* kFictionName = "fiction\\00000005.txt";
inline constexpr int32_t kFictionNumber = 5;
inline constexpr const char* kFictionText =
    "#2SIMULATOR LOG\n"
    "#0PILOT SCORE #v0 IN THE GUNNERY RANGE.\n"
    "#1THE BOARD HAS YOUR RESULT.";

inline constexpr const char* kMovieName = "intro.dvx";
inline constexpr int kMovieWidth = 160;
// A multiple of 16: the player leaves the rows a partial 16-row block would fill black.
inline constexpr int kMovieHeight = 128;
inline constexpr int kMovieFrames = 6;
inline constexpr int kMovieShownFrame = 3;

// The star-box faces' base colour.
inline constexpr uint8_t kSidesR = 20;
inline constexpr uint8_t kSidesG = 30;
inline constexpr uint8_t kSidesB = 110;

// The mission the demo flies and the figures the host's counters give.
inline constexpr const char* kMissionFile = "s9.mis";
inline constexpr int32_t kMissionId = 10;
inline constexpr int32_t kScore = 1500;
inline constexpr int32_t kVersion = 3;
inline constexpr int32_t kShip = 2;
inline constexpr uint32_t kGunShots = 8;
inline constexpr uint32_t kGunHits = 6;         // 75 %
inline constexpr uint32_t kMissileShots = 4;
inline constexpr uint32_t kMissileHits = 1;     // 25 %
inline constexpr uint32_t kKills = 12;
inline constexpr float kMissionClock = 95.5f;   // 95 s

// The first stage's rectangles in the host screen's pixels, RGB565.
struct DemoRect {
    int32_t x0, y0, x1, y1;
    uint16_t colour;
};
inline constexpr std::array<DemoRect, 3> kRects{{
    {40, 40, 200, 160, 0xF800},   // red
    {240, 40, 400, 160, 0x07E0},  // green
    {440, 40, 600, 160, 0x001F},  // blue
}};
inline constexpr uint16_t kClearColour = 0x0008;  // a dark blue
inline constexpr uint16_t kBandColour = 0x0010;   // behind the in-flight score

// The demo's own choices in the launcher's dialog.
inline launcher::OptionSettings DefaultOptions() {
    launcher::OptionSettings s;
    s.renderer = launcher::Renderer::OpenGL;
    s.fixedSize = launcher::FixedSize::S800;
    s.upscaledMenus = false;
    s.windowed = true;
    s.starBox = true;
    s.maxAnisotropy = "4";
    s.fsaa = "0";
    s.capshipPosition = 3;
    s.asteroidPosition = 2;
    s.sendScores = true;
    s.userName = "Demo Pilot";
    return s;
}

}  // namespace demo
