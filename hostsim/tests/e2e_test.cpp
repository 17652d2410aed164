// The whole system end to end: the launcher's writer sets the options, the demo host
// plays the simulator mission in a copy of the demo game folder against a score board on
// 127.0.0.1, and the request, the screenshots and the host values show what each part did.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "demo_content.h"
#include "demo_support.h"
#include "option_files.h"
#include "scoreboard.h"
#include "sim_check.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using tess::testing::Bmp;
using tess::testing::DemoProcess;
using tess::testing::Expand565;
using tess::testing::LocalHttpServer;
using tess::testing::Rgb;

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
