// The whole system end to end: the launcher's writer sets the options, the demo host
// plays the simulator mission in a copy of the demo game folder against a score board on
// 127.0.0.1, and the request, the screenshots and the host values show what each part did.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demo_content.h"
#include "demo_support.h"
#include "option_files.h"
#include "scoreboard.h"
#include "sim_check.h"
#include "support/archive_writer.h"
#include "support/http_server.h"
#include "tess/game_files.h"
#include "tre_format.h"

namespace {

namespace fs = std::filesystem;
using tess::testing::Bmp;
using tess::testing::DemoProcess;
using tess::testing::Expand565;
using tess::testing::LocalHttpServer;
using tess::testing::Rgb;

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EndToEndTest : public tess::testing::GameFolderTest {
protected:
    // Runs the demo host in the folder as the launcher's Play would, off screen, with the
    // score board set; gives its exit status (-1 when it did not end in time) and keeps
    // its output.
    int RunDemo(const std::string& board) {
        DemoProcess demo(folder_, tess::testing::EnvironmentWithout({"DISPLAY", "TESS_SCOREBOARD"},
                                                                    {"TESS_SCOREBOARD=" + board}));
        const int status = demo.Wait(std::chrono::seconds(120));
        output_ = demo.Output();
        return status;
    }

    std::string output_;
};

TEST_F(EndToEndTest, SimulatorMissionFromOptionsToScoreBoard) {
    launcher::OptionSettings options = demo::DefaultOptions();
    options.fixedSize = launcher::FixedSize::S1024;
    options.capshipPosition = 4;     // 25000
    options.asteroidPosition = 3;    // 3 x 45 + 50
    options.userName = "Test Pilot";
    const launcher::WriteOutcome written = launcher::WriteOptionFiles(options);
    ASSERT_TRUE(static_cast<bool>(written)) << written.failedFile;

    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(RunDemo("127.0.0.1:" + std::to_string(server.Port())), 0) << output_;

    // One line per stage.
    for (const char* stage : {"attach:", "start-up:", "graphics:", "frame:", "star box:", "mission:", "flight:",
                              "upload:", "breakdown:", "movie:", "fiction:", "stop:"})
        EXPECT_NE(("\n" + output_).find(std::string("\n") + stage), std::string::npos) << stage << "\n" << output_;

    // The request the score board got: the cleaned name, the script's score and the
    // host's figures.
    EXPECT_EQ(server.RequestCount(), 1u) << output_;
    if (server.RequestCount() >= 1) {
        const auto request = server.Requests()[0];
        const int32_t check = tess::ScoreCheck("Test Pilot", demo::kScore, demo::kVersion, demo::kShip, demo::kMissionId);
        EXPECT_EQ(request.requestLine,
                  "GET /cgi-bin/tessaral_scoreboard.cgi?username=Test%20Pilot&score=1500&mission=10&version=3&ship=2"
                  "&gunaccuracy=75&missileaccuracy=25&kills=12&missiontime=95&check=" +
                      std::to_string(check) + " HTTP/1.1");
        EXPECT_EQ(request.Header("User-Agent"), "test");
    }

    // The host values the options set.
    auto v = Values();
    EXPECT_EQ(v["graphics_library"], "tess_ogl.dll");
    EXPECT_EQ(v["screen_width"], "1024");
    EXPECT_EQ(v["screen_height"], "768");
    EXPECT_EQ(v["window_width"], "1024");
    EXPECT_EQ(v["window_height"], "768");
    EXPECT_EQ(v["capship_distance"], "25000");
    EXPECT_EQ(v["asteroid_count"], "185");
    EXPECT_EQ(v["upload_allowed"], "1");
    EXPECT_EQ(v["send_scores"], "1");
    EXPECT_EQ(v["script_score"], "1500");
    EXPECT_EQ(v["host_score"], "1500");
    EXPECT_EQ(v["movie_picture"], "1");
    EXPECT_EQ(v["host_faults"], "0");
    EXPECT_NE(v["flight_glyphs"], "0");
    EXPECT_NE(v["breakdown_glyphs"], "0");
    EXPECT_NE(v["fiction_glyphs"], "0");
    // The sector list's one line per start names the list's last sector.
    EXPECT_EQ(ReadFile(folder_ / "debug.txt"), "3 Tessaral\n");

    // Every screenshot has the window's size.
    std::map<std::string, Bmp> bmp;
    for (const char* s : tess::testing::kDemoShots) {
        ASSERT_TRUE(bmp[s].Load(folder_ / s)) << s;
        EXPECT_EQ(bmp[s].width, 1024) << s;
        EXPECT_EQ(bmp[s].height, 768) << s;
    }

    // The host draws at its own 1024x768, so the plug-in draws one to one.
    const Bmp& frame = bmp["shot_1_frame.bmp"];
    const Rgb clear = Expand565(demo::kClearColour);
    for (const demo::DemoRect& r : demo::kRects) {
        const int cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        EXPECT_EQ(frame.CountOther(cx - 4, cy - 4, cx + 4, cy + 4, Expand565(r.colour)), 0)
            << "rect at " << cx << "," << cy << " is " << frame.At(cx, cy);
    }
    EXPECT_EQ(frame.CountOther(2, 2, 20, 20, clear), 0) << frame.At(5, 5);

    // The star box fills the view with its faces' colours.
    const Bmp& sky = bmp["shot_2_starbox.bmp"];
    EXPECT_GT(sky.CountOther(0, 0, 1024, 768, clear), 1024 * 768 * 9 / 10) << sky.At(512, 384);
    const Rgb face{demo::kSidesR, demo::kSidesG, demo::kSidesB};
    EXPECT_LT(sky.CountOther(0, 0, 1024, 768, face), 1024 * 768 / 4) << sky.At(512, 384);

    // The in-flight score lies at 65 % of the height (y 499), centred on the band.
    const Bmp& flight = bmp["shot_3_flight.bmp"];
    const Rgb band = Expand565(demo::kBandColour);
    EXPECT_GT(flight.CountOther(384, 499, 640, 511, band), 20);
    EXPECT_EQ(flight.CountOther(0, 470, 200, 530, band), 0);

    // The breakdown around the middle (rows from y 350), the movie centred, the fiction
    // text in its box.
    const Bmp& breakdown = bmp["shot_4_breakdown.bmp"];
    EXPECT_GT(breakdown.CountOther(360, 300, 664, 400, clear), 50);
    EXPECT_EQ(breakdown.CountOther(0, 0, 300, 250, clear), 0);
    const Bmp& movie = bmp["shot_5_movie.bmp"];
    EXPECT_GT(movie.CountOther(356, 328, 668, 440, clear), 300 * 100);
    EXPECT_EQ(movie.CountOther(0, 0, 300, 300, clear), 0);
    const Bmp& fiction = bmp["shot_6_fiction.bmp"];
    EXPECT_GT(fiction.CountOther(102, 115, 922, 200, clear), 50);
    EXPECT_EQ(fiction.CountOther(0, 0, 100, 768, clear), 0);
}

// The demo's pictures at its own 800x600: the breakdown's frame pieces are lines across
// the frame (not characters), the fiction's 8-pixel lines keep their two free rows, the
// movie has no black rows, and the star box shows one sky across its corner.
TEST_F(EndToEndTest, DemoPicturesShowTheFrameSpacedLinesTheWholeMovieAndOneSky) {
    ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(demo::DefaultOptions())));
    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(RunDemo("127.0.0.1:" + std::to_string(server.Port())), 0) << output_;
    constexpr int W = 800, H = 600;
    const Rgb clear = Expand565(demo::kClearColour);

    // Three rows: the frame's top, the separator under the score line, the rows'
    // separators and the bottom, each a line one row below its pen across the frame.
    Bmp breakdown;
    ASSERT_TRUE(breakdown.Load(folder_ / "shot_4_breakdown.bmp"));
    const int y0 = H / 2 - 16 * 4, xl = W / 2 - 139;
    const Rgb frameColour{248, 248, 248};
    for (const int pen : {y0 - 12, y0 + 28, y0 + 40, y0 + 56, y0 + 72}) {
        SCOPED_TRACE(pen);
        EXPECT_EQ(breakdown.CountOther(xl, pen + 1, xl + 278, pen + 2, frameColour), 0)
            << breakdown.At(xl + 100, pen + 1);
    }

    // The box from (100, 150) per mille; three lines, 10 pixels apart.
    Bmp fiction;
    ASSERT_TRUE(fiction.Load(folder_ / "shot_6_fiction.bmp"));
    const int left = W * 100 / 1000, top = H * 150 / 1000, right = W * 900 / 1000;
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        const int y = top + 10 * line;
        EXPECT_GT(fiction.CountOther(left, y, right, y + 8, clear), 20);
        EXPECT_EQ(fiction.CountOther(left, y + 8, right, y + 10, clear), 0) << "the rows under line " << line;
    }

    // The movie's picture, doubled in width, centred: every row of it lit.
    Bmp movie;
    ASSERT_TRUE(movie.Load(folder_ / "shot_5_movie.bmp"));
    const int mw = 2 * demo::kMovieWidth, mh = demo::kMovieHeight, mx = (W - mw) / 2, my = (H - mh) / 2;
    for (int y = my; y < my + mh; ++y) {
        int dark = 0;
        for (int x = mx; x < mx + mw; ++x) {
            const Rgb p = movie.At(x, y);
            dark += std::max({p.r, p.g, p.b}) < 24;
        }
        EXPECT_EQ(dark, 0) << "row " << y - my << " of the movie";
    }

    // Looking at the corner of two side faces: only the sky's blue to white, and the same
    // on both sides of the edge in the middle.
    Bmp sky;
    ASSERT_TRUE(sky.Load(folder_ / "shot_2_starbox.bmp"));
    int otherHue = 0, seam = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Rgb p = sky.At(x, y);
            otherHue += p.r > p.g + 16 || p.g > p.b + 16;
        }
        const Rgb a = sky.At(W / 2 - 3, y), b = sky.At(W / 2 + 2, y);
        seam += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
    }
    EXPECT_EQ(otherHue, 0);
    EXPECT_EQ(seam, 0);

    // The faces' images: one base colour, and no star on the two outer texels of a side,
    // where the next face begins.
    std::FILE* archive = std::fopen((folder_ / "tess_ogl.tre").c_str(), "rb");
    ASSERT_NE(archive, nullptr);
    tess::TreDirectory entries;
    ASSERT_TRUE(tess::ReadTreDirectory(archive, entries));
    int faces = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const tess::TreEntry& e = entries.data()[i];
        const std::string name(tess::TreEntryName(e));
        SCOPED_TRACE(name);
        std::string bytes(e.dataSize, '\0');
        ASSERT_EQ(std::fseek(archive, static_cast<long>(e.dataOffset), SEEK_SET), 0);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), archive), bytes.size());
        ASSERT_GE(bytes.size(), 18u);
        ASSERT_EQ(bytes[2], 2);
        ASSERT_EQ(bytes[16], 24);
        const int size = static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
        ASSERT_EQ(bytes.size(), 18u + 3u * size * size);
        ++faces;
        int base = 0, edgeStars = 0;
        for (int i = 0; i < size * size; ++i) {
            const auto* t = reinterpret_cast<const uint8_t*>(bytes.data() + 18 + 3 * i);
            const Rgb p{t[2], t[1], t[0]};
            const int row = i / size, column = i % size;
            const bool outer = row < 2 || row >= size - 2 || column < 2 || column >= size - 2;
            if (p == Rgb{demo::kSidesR, demo::kSidesG, demo::kSidesB}) ++base;
            else if (outer) ++edgeStars;
        }
        EXPECT_GT(base, size * size * 9 / 10);
        EXPECT_EQ(edgeStars, 0);
    }
    std::fclose(archive);
    EXPECT_EQ(faces, 3);
}

// The build's folder maker writes the demo's option files only where there are none: a
// rebuild keeps what the user saved in the launcher.
TEST(DemoGameFolder, RemakingKeepsTheSavedOptionFiles) {
    const std::string record = launcher::FormatExtensionOptions(demo::DefaultOptions());
    const std::string plugin = launcher::FormatPluginSettings(demo::DefaultOptions());
    const std::string savedRecord = "4,1024,1,50000,95,1,0,\"Own\xb0Name\"\n";
    const std::string savedPlugin = "width 1280\nheight 720\n";
    struct Case {
        const char* what;
        const char* record;  // in the folder before, when set
        const char* plugin;
        std::string recordAfter, pluginAfter;
    };
    const Case cases[] = {
        {"a new folder", nullptr, nullptr, record, plugin},
        {"both saved", savedRecord.c_str(), savedPlugin.c_str(), savedRecord, savedPlugin},
        {"only the record saved", savedRecord.c_str(), nullptr, savedRecord, plugin},
    };
    const fs::path folder = fs::temp_directory_path() / ("tess_made_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.record) tess::testing::ArchiveWriter::WriteFileBytes(folder / "ts_options.cfg", c.record);
        if (c.plugin) tess::testing::ArchiveWriter::WriteFileBytes(folder / "tess_ogl.cfg", c.plugin);
        std::string command = "env ASAN_OPTIONS=detect_leaks=0 ";
#ifdef TESS_TEST_EMULATOR
        command += TESS_TEST_EMULATOR " ";
#endif
        command += std::string(TESS_MAKE_GAME_FOLDER) + " '" + folder.string() + "' " + TESS_GAME_MODULES + " >'" +
                   (folder / "made.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << FileText(folder / "made.txt");
        EXPECT_EQ(FileText(folder / "ts_options.cfg"), c.recordAfter);
        EXPECT_EQ(FileText(folder / "tess_ogl.cfg"), c.pluginAfter);
        EXPECT_TRUE(fs::exists(folder / "tess_ogl.tre"));
    }
    fs::remove_all(folder);
}

// The extension expects the digest of the simulator archive the build ships.
TEST_F(EndToEndTest, ShippedSimulatorArchivePassesTheBuiltInDigest) {
    char text[tess::kDigestTextSize] = {};
    ASSERT_EQ(tess::DigestFileText(tess::kSimArchiveName, text), tess::kDigestDone);
    EXPECT_EQ(std::string(text), std::string(tess::ExpectedSimDigest()));
}

// What the demo could not write fails the run, named in its output; it never claims
// screenshots or values that are not on disk.
TEST_F(EndToEndTest, WhatCouldNotBeWrittenFailsTheRunAndIsNamed) {
    struct Case {
        const char* what;
        rlim_t fileSizeLimit;    // a full disk past this size
        bool valuesBlocked;      // a folder in the place of demo_values.txt
        std::size_t shots;       // written
        const char* named;       // in the failure line
    };
    const Case cases[] = {
        // 640x480 screenshots need 900 KiB each; the values and the logs fit.
        {"a disk full for screenshots", 256 * 1024, false, 0, "screenshot shot_1_frame.bmp was not written"},
        {"values that cannot be written", RLIM_INFINITY, true, 6, "demo_values.txt was not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(demo::DefaultOptions())));
        std::error_code ec;
        fs::remove_all(folder_ / "demo_values.txt", ec);
        if (c.valuesBlocked) fs::create_directory(folder_ / "demo_values.txt");
        LocalHttpServer server;
        ASSERT_TRUE(server.Listening());
        DemoProcess demo(folder_,
                         tess::testing::EnvironmentWithout({"DISPLAY", "TESS_SCOREBOARD"},
                                                           {"TESS_SCOREBOARD=127.0.0.1:" + std::to_string(server.Port())}),
                         c.fileSizeLimit);
        EXPECT_EQ(demo.Wait(std::chrono::seconds(120)), 4) << demo.Output();
        const std::string out = demo.Output();
        EXPECT_NE(out.find("\ndemo failed: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_NE(out.find("stop: driver destroyed; " + std::to_string(c.shots) + " screenshots"), std::string::npos)
            << out;
        std::size_t onDisk = 0;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().filename().string().rfind("shot_", 0) == 0) ++onDisk;
        EXPECT_EQ(onDisk, c.shots);
        if (!c.valuesBlocked) {
            EXPECT_EQ(Values()["screenshots"], "");
        }
    }
}

TEST_F(EndToEndTest, NoUploadWhenTheUserTurnedSendingOff) {
    // Upscaled menus: the host stays at 640x480 and the plug-in scales it to the window.
    launcher::OptionSettings options = demo::DefaultOptions();
    options.sendScores = false;
    options.upscaledMenus = true;
    options.xRes = "1024";
    options.yRes = "768";
    ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(options)));

    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(RunDemo("127.0.0.1:" + std::to_string(server.Port())), 0) << output_;
    EXPECT_EQ(server.RequestCount(), 0u);
    auto v = Values();
    EXPECT_EQ(v["send_scores"], "0");
    EXPECT_EQ(v["screen_width"], "640");
    EXPECT_EQ(v["window_width"], "1024");
    EXPECT_EQ(v["window_height"], "768");
    Bmp frame;
    ASSERT_TRUE(frame.Load(folder_ / "shot_1_frame.bmp"));
    EXPECT_EQ(frame.width, 1024);
    // The rectangles' centres move by the scale of 1.6.
    for (const demo::DemoRect& r : demo::kRects) {
        const int cx = (r.x0 + r.x1) / 2 * 8 / 5, cy = (r.y0 + r.y1) / 2 * 8 / 5;
        EXPECT_EQ(frame.CountOther(cx - 4, cy - 4, cx + 4, cy + 4, Expand565(r.colour)), 0) << frame.At(cx, cy);
    }
}

// A game folder without the plug-in: the host cannot load the library the extension
// named, yet the mission runs through to the upload.
TEST_F(EndToEndTest, MissingGraphicsLibraryLeavesTheMissionRunning) {
    ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(demo::DefaultOptions())));
    fs::remove(folder_ / "libtess_ogl.so");

    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_EQ(RunDemo("127.0.0.1:" + std::to_string(server.Port())), 0) << output_;
    EXPECT_NE(output_.find("graphics: tess_ogl.dll (libtess_ogl.so) cannot be loaded"), std::string::npos) << output_;
    EXPECT_FALSE(fs::exists(folder_ / "shot_1_frame.bmp"));
    EXPECT_EQ(server.RequestCount(), 1u) << output_;
    auto v = Values();
    EXPECT_EQ(v["host_score"], "1500");
    EXPECT_EQ(v["movie_picture"], "1");
    EXPECT_EQ(v["screenshots"], "");
}

// With nothing in the environment the demo has no score board of the user's: it starts
// its own receiver on 127.0.0.1, sends there, and says "sent" only when the receiver got
// the request.
TEST_F(EndToEndTest, WithoutAnEnvironmentTheUploadReachesTheDemosOwnReceiver) {
    struct Case {
        const char* what;
        const char* board;  // TESS_SCOREBOARD, when set
        bool sendScores;
        bool received;
    };
    const Case cases[] = {
        {"sending on", nullptr, true, true},
        {"sending off", nullptr, false, false},
        // A value the extension refuses would leave it at the built-in name.
        {"a board that is no address", "not a board!", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher::OptionSettings options = demo::DefaultOptions();
        options.sendScores = c.sendScores;
        ASSERT_TRUE(static_cast<bool>(launcher::WriteOptionFiles(options)));
        std::vector<std::string> env = tess::testing::SanitizerEnvironment();
        if (c.board) env.push_back(std::string("TESS_SCOREBOARD=") + c.board);
        DemoProcess demo(folder_, env);
        ASSERT_EQ(demo.Wait(std::chrono::seconds(120)), 0) << demo.Output();
        const std::string out = demo.Output();

        const std::string listens = "score board: the demo's own receiver listens on 127.0.0.1:";
        const std::size_t at = out.find(listens);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string port = out.substr(at + listens.size(), out.find('\n', at) - at - listens.size());
        ASSERT_FALSE(port.empty());
        const std::string board = "the demo's score board at 127.0.0.1:" + port;
        if (c.received) {
            const int32_t check = tess::ScoreCheck("Demo Pilot", demo::kScore, demo::kVersion, demo::kShip,
                                                   demo::kMissionId);
            EXPECT_NE(out.find("upload: score 1500 of mission 10 sent to " + board + " (check passed, sending on); "
                               "it received \"GET /cgi-bin/tessaral_scoreboard.cgi?username=Demo%20Pilot&score=1500"
                               "&mission=10&version=3&ship=2&gunaccuracy=75&missileaccuracy=25&kills=12&missiontime=95"
                               "&check=" + std::to_string(check) + " HTTP/1.1\"\n"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_NE(out.find("upload: score 1500 of mission 10 not sent; " + board + " received nothing"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find(" sent to "), std::string::npos) << out;
        }
    }
}

}  // namespace
