// The whole system end to end: the launcher's writer sets the options, the demo host
// plays the simulator mission in a copy of the demo game folder against a score board on
// 127.0.0.1, and the request, the screenshots and the host values show what each part did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_content.h"
#include "option_files.h"
#include "scoreboard.h"
#include "sim_check.h"
#include "support/http_server.h"

namespace {

namespace fs = std::filesystem;
using tess::testing::LocalHttpServer;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// A 24-bit bottom-up BMP as the plug-in writes its screenshots.
struct Bmp {
    std::string bytes;
    int width = 0;
    int height = 0;
    std::size_t rowSize = 0;

    static uint32_t U32(const std::string& b, std::size_t at) {
        return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    }
    bool Load(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return false;
        width = static_cast<int>(U32(bytes, 18));
        height = static_cast<int>(U32(bytes, 22));
        rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
        return U32(bytes, 10) == 54 && bytes.size() == 54 + rowSize * static_cast<std::size_t>(height);
    }
    // A pixel counted from the top-left corner.
    Rgb At(int x, int y) const {
        const std::size_t at = 54 + rowSize * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(x) * 3;
        return {static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]), static_cast<uint8_t>(bytes[at])};
    }
    // Pixels in the rectangle that differ from the colour by more than a little.
    int CountOther(int x0, int y0, int x1, int y1, Rgb c) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb p = At(x, y);
                if (std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) > 24) ++n;
            }
        return n;
    }
};

Rgb Expand565(uint16_t c) { return {(c >> 8) & 0xF8, (c >> 3) & 0xFC, (c << 3) & 0xFF}; }

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("tess_e2e_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::copy(TESS_GAME_FOLDER, folder_, fs::copy_options::recursive);
        // Only what the build made: no option files, and nothing an earlier run left.
        fs::remove(folder_ / "ts_options.cfg");
        fs::remove(folder_ / "tess_ogl.cfg");
        fs::remove(folder_ / "demo_values.txt");
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().filename().string().rfind("shot_", 0) == 0) fs::remove(e.path());
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Runs the demo host in the folder as the launcher's Play would, with the score board
    // set; gives its exit status (-1 when it did not end in time) and keeps its output.
    int RunDemo(const std::string& board) {
        const fs::path out = folder_ / "demo_output.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::setenv("TESS_SCOREBOARD", board.c_str(), 1);
            const std::string program = (folder_ / "tessaral.exe").string();
#ifdef TESS_TEST_EMULATOR
            // A 32-bit demo host cannot be exec'd by this kernel: it runs under the emulator.
            std::vector<std::string> words;
            std::istringstream emulator(TESS_TEST_EMULATOR);
            for (std::string w; emulator >> w;) words.push_back(w);
            words.push_back(program);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
#else
            ::execl(program.c_str(), "tessaral.exe", static_cast<char*>(nullptr));
#endif
            ::_exit(127);
        }
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(out);
        output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::map<std::string, std::string> Values() const {
        std::map<std::string, std::string> v;
        std::ifstream in(folder_ / "demo_values.txt");
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return v;
    }

    fs::path previous_;
    fs::path folder_;
    std::string output_;
};

TEST_F(EndToEndTest, SimulatorMissionFromOptionsToScoreBoard) {
    launcher::OptionSettings options = demo::DefaultOptions();
    options.fixedSize = launcher::FixedSize::S1024;
    options.capshipPosition = 4;     // 25000
    options.asteroidPosition = 3;    // 3 x 45 + 50
    options.userName = "Test Pilot";
    std::string failed;
    ASSERT_TRUE(launcher::WriteOptionFiles(options, &failed)) << failed;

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

    // Every screenshot has the window's size.
    const char* shots[] = {"shot_1_frame.bmp", "shot_2_starbox.bmp", "shot_3_flight.bmp", "shot_4_breakdown.bmp",
                           "shot_5_movie.bmp", "shot_6_fiction.bmp"};
    std::map<std::string, Bmp> bmp;
    for (const char* s : shots) {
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

TEST_F(EndToEndTest, NoUploadWhenTheUserTurnedSendingOff) {
    // Upscaled menus: the host stays at 640x480 and the plug-in scales it to the window.
    launcher::OptionSettings options = demo::DefaultOptions();
    options.sendScores = false;
    options.upscaledMenus = true;
    options.xRes = "1024";
    options.yRes = "768";
    ASSERT_TRUE(launcher::WriteOptionFiles(options));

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
    ASSERT_TRUE(launcher::WriteOptionFiles(demo::DefaultOptions()));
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

}  // namespace
