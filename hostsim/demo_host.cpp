// The host stand-in playing a simulator mission in a game folder: it loads the built
// extension as the host executable's import would, lets it attach and start up, loads
// the graphics library by the name the extension wrote into the host, renders frames
// through it and runs the mission through the extension's handlers. One line per stage
// goes to the standard output, a screenshot per stage into the working folder and the
// host values the options set into demo_values.txt.
//
// With an X display the game window is a real window and each stage plays for a few
// seconds at the host's frame rate (Escape or closing the window ends the pacing; the
// remaining stages still run and write their screenshots). Without one the stages run
// one frame each, off screen. Unless TESS_SCOREBOARD names a score board, the upload
// goes to a receiver of the demo's own on 127.0.0.1, and the request it received is
// printed.
//
//   tessaral_demo_host [extension library]     (run in the game folder)
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "demo_content.h"
#include "gl_driver.h"
#include "host/addresses.h"
#include "host_slots.h"
#include "host_records.h"
#include "hostsim/sim_host.h"
#include "movie_loader.h"
#include "movie_player.h"
#include "platform/window.h"
#include "platform/x11_window.h"
#include "scoreboard.h"
#include "support/glyph_recorder.h"
#include "support/http_server.h"
#include "tess/game_files.h"

namespace {

namespace fs = std::filesystem;
using tess::host::Addr;
using tess::host::HostFrame;
using tess::sim::SimHost;

using BindFn = const tess::host::ExtensionPort* (*)(tess::host::HostServices*);
using EntryFn = uint32_t (*)(void*, uint32_t, void*);
using CreateGlFn = tess::ogl::GlDriver* (*)();
using DestroyGlFn = void (*)(tess::ogl::GlDriver*);

// Host sites the demo passes.
constexpr Addr kStartupSite = 0x43ac4e;
constexpr Addr kNameAreaSite = 0x43d4f5;
constexpr Addr kMissionStartSite = 0x4659e1;
constexpr Addr kScriptSite = 0x4854e6;
constexpr Addr kFictionScriptSite = 0x485015;
constexpr Addr kFlightSite = 0x4919ac;
constexpr Addr kFictionFrameSite = 0x493349;
constexpr Addr kBreakdownSite = 0x40f8de;
constexpr Addr kScoreTransferSite = 0x49bfff;
constexpr Addr kCapshipDistanceValue = 0x4d194c;
constexpr Addr kAsteroidCountValue = 0x434c68;

// The host's bytes where the extension's script hooks go (the compares they replace).
constexpr std::array<uint8_t, 5> kMainChainCompare{0x3D, 0x00, 0xBB, 0x0E, 0x03};

// Records of the simulated host's mission (inside the host image, clear of its variables).
constexpr Addr kVm = 0x520000;
constexpr Addr kOwner = 0x521000;
constexpr Addr kArgList = 0x522000;
constexpr Addr kMissionRecord = 0x523000;
constexpr Addr kMissionInner = 0x523100;
constexpr Addr kMissionName = 0x523200;
constexpr Addr kFlightRecord = 0x524000;
constexpr Addr kPlayerObject = 0x525000;
constexpr Addr kScreenRecord = 0x526000;
constexpr Addr kMovieObject = 0x527000;
constexpr Addr kMovieRequest = 0x528000;
constexpr Addr kCallerReturn = 0x4a1000;
constexpr uint32_t kRefBase = 0xa000;  // argument k has the reference kRefBase + k

// Script operations the mission calls.
constexpr uint32_t kOpUnknown = 0x11223300;
constexpr uint32_t kOpSetScore = 0x7f1d2b04;
constexpr uint32_t kOpGetScore = 0x1b449500;
constexpr uint32_t kOpQueueMessage = 0x9001d608;
constexpr uint32_t kOpBreakdownRow = 0x2a0e300c;
constexpr uint32_t kOpUploadAllowed = 0x4014aa00;
constexpr uint32_t kOpSendScores = 0x996bce00;
constexpr uint32_t kOpGunAccuracy = 0x79e5bd00;
constexpr uint32_t kOpUpload = 0x3f879808;
constexpr uint32_t kOpShowFiction = 0x95beba04;
constexpr uint32_t kOpSetTextVariable = 0x68a09108;
constexpr uint32_t kOpSetTextBox = 0x2e134810;

using demo::kSlotBeginFrame;
using demo::kSlotBeginScene;
using demo::kSlotBeginView3D;
using demo::kSlotClearColour;
using demo::kSlotDrawCircle;
using demo::kSlotDrawImage16;
using demo::kSlotDrawLine;
using demo::kSlotDrawPixel;
using demo::kSlotDrawRect;
using demo::kSlotEndFrame;
using demo::kSlotEndView3D;
using demo::kSlotInitialize;
using demo::kSlotObjectTransform;
using demo::kSlotScreenshot;

constexpr const char* kWindowTitle = "Vexmoor: Tessaral";
// The exit status when something the demo was to make could not be made.
constexpr int kExitFaults = 4;
constexpr int kFramesPerSecond = 30;  // the host's usual frame rate
constexpr double kStageSeconds = 3.0;
constexpr int kShowWaitMs = 3000;     // for the window manager to show the window

template <typename R, typename... Args>
R CallSlot(tess::ogl::GlDriver* driver, int slot, Args... args) {
    using Fn = R(TESS_SLOT_CALL*)(tess::ogl::GlDriver*, Args...);  // the host's convention
    void** table = *reinterpret_cast<void***>(driver);
    return reinterpret_cast<Fn>(table[slot])(driver, args...);
}

// The host's 16-bit image record as the plug-in's DrawImage16 takes it.
struct Image16 {
    uint32_t reserved0 = 0;
    int32_t height = 0;
    int32_t width = 0;
    uint32_t reserved1 = 0;
    const void* pixels = nullptr;
    uint8_t reserved2[32 - 16 - sizeof(void*)] = {};
    uint32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// A 3x5 font for the glyphs the host would draw from its bitmap fonts: five rows of
// three bits, the top row first.
struct GlyphRows {
    char ch;
    uint16_t rows;
};
constexpr uint16_t G(int a, int b, int c, int d, int e) {
    return static_cast<uint16_t>((a << 12) | (b << 9) | (c << 6) | (d << 3) | e);
}
constexpr std::array<GlyphRows, 55> kFont{{
    {'0', G(7, 5, 5, 5, 7)}, {'1', G(2, 6, 2, 2, 7)}, {'2', G(7, 1, 7, 4, 7)}, {'3', G(7, 1, 7, 1, 7)},
    {'4', G(5, 5, 7, 1, 1)}, {'5', G(7, 4, 7, 1, 7)}, {'6', G(7, 4, 7, 5, 7)}, {'7', G(7, 1, 1, 1, 1)},
    {'8', G(7, 5, 7, 5, 7)}, {'9', G(7, 5, 7, 1, 7)}, {'A', G(2, 5, 7, 5, 5)}, {'B', G(6, 5, 6, 5, 6)},
    {'C', G(3, 4, 4, 4, 3)}, {'D', G(6, 5, 5, 5, 6)}, {'E', G(7, 4, 6, 4, 7)}, {'F', G(7, 4, 6, 4, 4)},
    {'G', G(3, 4, 5, 5, 3)}, {'H', G(5, 5, 7, 5, 5)}, {'I', G(7, 2, 2, 2, 7)}, {'J', G(1, 1, 1, 5, 2)},
    {'K', G(5, 5, 6, 5, 5)}, {'L', G(4, 4, 4, 4, 7)}, {'M', G(5, 7, 7, 5, 5)}, {'N', G(6, 5, 5, 5, 5)},
    {'O', G(2, 5, 5, 5, 2)}, {'P', G(6, 5, 6, 4, 4)}, {'Q', G(2, 5, 5, 6, 3)}, {'R', G(6, 5, 6, 5, 5)},
    {'S', G(3, 4, 2, 1, 6)}, {'T', G(7, 2, 2, 2, 2)}, {'U', G(5, 5, 5, 5, 7)}, {'V', G(5, 5, 5, 5, 2)},
    {'W', G(5, 5, 7, 7, 5)}, {'X', G(5, 5, 2, 5, 5)}, {'Y', G(5, 5, 2, 2, 2)}, {'Z', G(7, 1, 2, 4, 7)},
    {':', G(0, 2, 0, 2, 0)}, {'-', G(0, 0, 7, 0, 0)}, {'.', G(0, 0, 0, 0, 2)}, {'!', G(2, 2, 2, 0, 2)},
    {',', G(0, 0, 0, 2, 4)}, {'%', G(5, 1, 2, 4, 5)}, {'/', G(1, 1, 2, 4, 4)}, {'?', G(7, 1, 2, 0, 2)},
    {'\'', G(2, 2, 0, 0, 0)}, {'(', G(1, 2, 2, 2, 1)}, {')', G(4, 2, 2, 2, 4)}, {'+', G(0, 2, 7, 2, 0)},
    {'=', G(0, 7, 0, 7, 0)}, {'_', G(0, 0, 0, 0, 7)}, {'<', G(1, 2, 4, 2, 1)}, {'>', G(4, 2, 1, 2, 4)},
    {'*', G(5, 2, 7, 2, 5)}, {'#', G(5, 7, 5, 7, 5)}, {'"', G(5, 5, 0, 0, 0)},
}};
constexpr int kGlyphScale = 2;                     // host pixels per font pixel
constexpr int32_t kGlyphAdvance = 4 * kGlyphScale;  // what HostGlyphWidth gives
// The host's 8-pixel fonts ("ansi08aa") leave two of the ten pixels between lines free:
// their glyph rows are 2, 1, 2, 1 and 2 pixels tall. The others draw two pixels a row.
constexpr int kNarrowRowTop[6] = {0, 2, 3, 5, 6, 8};
constexpr int kWideRowTop[6] = {0, 2, 4, 6, 8, 10};
// The frame font ("mikity22") draws the breakdown's frame pieces: "0" the frame's top,
// "1" a separator, "!" its bottom, each a line across the frame with ticks at the ends.
constexpr int32_t kFrameWidth = 278;
constexpr int32_t kFrameLine = 1;  // the line's row below the pen
constexpr int32_t kFrameTick = 3;

uint16_t GlyphRowsOf(uint32_t ch) {
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    for (const GlyphRows& g : kFont)
        if (static_cast<uint32_t>(static_cast<unsigned char>(g.ch)) == ch) return g.rows;
    return ch == ' ' ? 0 : G(7, 5, 5, 5, 7);
}

// A file as the folder holds it now: a file written anew has another inode or time.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& name) {
    struct stat st {};
    if (::stat(tess::ResolveGameName(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

// The mission as the host's script machine runs it.
class DemoHost {
public:
    DemoHost() : glyphs_(sim_) {}

    int Run(const std::string& extensionPath);

private:
    // The score board the upload goes to: the one TESS_SCOREBOARD validly names, else a
    // receiver of the demo's own on 127.0.0.1.
    void StartScoreBoard();

    // ---- Host set-up ------------------------------------------------------------------
    void SeedHost() {
        sim_.Mem().Seed32(tess::host::HostScreenWidth, 640);
        sim_.Mem().Seed32(tess::host::HostScreenHeight, 480);
        sim_.Mem().Seed(kScriptSite, kMainChainCompare);
        sim_.Mem().Seed32(kVm + 0x3b0, kOwner);
        for (uint32_t k = 1; k <= 4; ++k) sim_.Mem().Seed32(kArgList + 4 * k, kRefBase + k);
        // The mission record chain: record +4 -> inner record, inner +0x10 -> file name.
        sim_.Mem().Seed32(tess::host::HostMissionRecord, kMissionRecord);
        sim_.Mem().Seed32(kMissionRecord + 4, kMissionInner);
        sim_.Mem().Seed32(kMissionInner + 0x10, kMissionName);
        sim_.Mem().SeedString(kMissionName, demo::kMissionFile);

        namespace r = tess::host::routine;
        sim_.Routine(r::HostEvalScriptArg).SetCallback([this](const tess::sim::SimCall& c, HostFrame&) {
            const uint32_t k = c.args.empty() ? 0 : c.args[0] - kRefBase;
            return k >= 1 && k <= args_.size() ? static_cast<uint32_t>(args_[k - 1]) : 0u;
        });
        sim_.Routine(r::HostGunShots).SetResult(demo::kGunShots);
        sim_.Routine(r::HostGunHits).SetResult(demo::kGunHits);
        sim_.Routine(r::HostMissileShots).SetResult(demo::kMissileShots);
        sim_.Routine(r::HostMissileHits).SetResult(demo::kMissileHits);
        sim_.Routine(r::HostKills).SetResult(demo::kKills);
        sim_.Routine(r::HostMissionClock).SetFloatResult(demo::kMissionClock);
        sim_.Routine(r::HostObjectById).SetResult(0);
        // The host's bitmap fonts: every glyph is drawn into the current frame.
        sim_.Routine(r::HostGlyphWidth).SetCallback([this](const tess::sim::SimCall& c, HostFrame&) {
            const bool framePiece = FontName(c.ecx) == "mikity22" && !c.args.empty() && IsFramePiece(c.args[0]);
            return static_cast<uint32_t>(framePiece ? kFrameWidth : kGlyphAdvance);
        });
        sim_.Routine(r::HostDrawGlyph).SetCallback([this](const tess::sim::SimCall& c, HostFrame&) {
            if (c.args.size() == 3) DrawGlyph(c.ecx, c.args[0], static_cast<int32_t>(c.args[1]),
                                              static_cast<int32_t>(c.args[2]));
            return 0u;
        });
    }

    // ---- Script machine ----------------------------------------------------------------
    // The VM reaches the main chain's compare with an operation; gives the result slot.
    int32_t Op(uint32_t opcode, std::vector<int32_t> args = {}) {
        args_ = std::move(args);
        HostFrame f = SimHost::NewFrame();
        f.eax = opcode;
        f.ebx = kVm;
        f.edi = kArgList;
        const auto run = sim_.Run(kScriptSite, f);
        if (!run.entered) ++failures_;
        return sim_.Mem().ReadI32(kVm + 0x6c);
    }

    void FictionOp(uint32_t opcode, std::vector<int32_t> args) {
        args_ = std::move(args);
        HostFrame f = SimHost::NewFrame();
        f.eax = opcode;
        f.ebx = kVm;
        f.edi = kArgList;
        if (!sim_.Run(kFictionScriptSite, f).entered) ++failures_;
    }

    bool RunSite(Addr site, const std::function<void(HostFrame&)>& prepare = {}) {
        HostFrame f = SimHost::NewFrame();
        if (prepare) prepare(f);
        const bool entered = sim_.Run(site, f).entered;
        if (!entered) ++failures_;
        return entered;
    }

    // ---- Graphics ----------------------------------------------------------------------
    template <typename R = void, typename... Args>
    R Slot(int slot, Args... args) {
        // Without a graphics library the mission still runs; only the drawing is skipped.
        if (!driver_) return R();
        return CallSlot<R>(driver_, slot, args...);
    }

    const tess::testing::CreatedFont* Font(Addr font) const {
        for (std::size_t k = 0; k < glyphs_.fonts.size(); ++k)
            if (tess::testing::GlyphRecorder::FontHandle(static_cast<int>(k)) == font) return &glyphs_.fonts[k];
        return nullptr;
    }
    std::string FontName(Addr font) const {
        const auto* f = Font(font);
        return f ? f->name : std::string();
    }
    static bool IsFramePiece(uint32_t ch) { return ch == '0' || ch == '1' || ch == '!'; }

    void DrawGlyph(Addr font, uint32_t ch, int32_t x, int32_t y) {
        ++glyphCount_;
        if (!driver_) return;
        uint16_t colour = 0xFFFF;
        if (const auto* f = Font(font)) {
            colour = Rgb565(f->red, f->green, f->blue);
            if (colour == 0) colour = 0xFFFF;
        }
        // The host draws in its own screen's pixels; the plug-in maps them to the window.
        const std::string name = FontName(font);
        ch &= 0xff;
        if (name == "mikity22" && IsFramePiece(ch)) {
            const int32_t line = y + kFrameLine;
            Slot(kSlotDrawRect, x, line, x + kFrameWidth, line + 1, uint32_t{colour}, true);
            // The top's ticks point down, the bottom's up; a separator has none.
            if (ch != '1') {
                const int32_t t0 = ch == '0' ? line : line - kFrameTick, t1 = t0 + kFrameTick + 1;
                Slot(kSlotDrawRect, x, t0, x + 1, t1, uint32_t{colour}, true);
                Slot(kSlotDrawRect, x + kFrameWidth - 1, t0, x + kFrameWidth, t1, uint32_t{colour}, true);
            }
            return;
        }
        const int* rowTop = name == "ansi08aa" ? kNarrowRowTop : kWideRowTop;
        const uint16_t rows = GlyphRowsOf(ch);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                if (!(rows >> (3 * (4 - row)) & (4 >> col))) continue;
                const int32_t x0 = x + col * kGlyphScale;
                Slot(kSlotDrawRect, x0, y + rowTop[row], x0 + kGlyphScale, y + rowTop[row + 1], uint32_t{colour}, true);
            }
    }

    bool LoadGraphics(const std::string& libraryName);

    // One frame with the stage drawn at progress t (0 to 1), and its screenshot when shot
    // names one.
    void DrawFrame(double t, const std::function<void(double)>& draw, const std::string& shot) {
        if (!driver_) {
            draw(t);
            return;
        }
        // What an earlier run left under the name must not count as this frame's shot: the
        // plug-in's whole-file write puts a new file in its place.
        const FileIdentity before = shot.empty() ? FileIdentity{} : IdentityOf(shot);
        Slot<bool>(kSlotBeginFrame);
        draw(t);
        if (!shot.empty()) Slot(kSlotScreenshot, static_cast<const char*>(shot.c_str()));
        Slot(kSlotEndFrame, 0u);
        if (shot.empty()) return;
        lastShot_ = shot;
        // The plug-in writes a shot whole or not at all.
        const FileIdentity after = IdentityOf(shot);
        if (after.exists && !(after == before)) {
            shots_.push_back(shot);
        } else {
            faults_.push_back("screenshot " + shot + " was not written");
        }
    }

    bool Paced() const { return native_ && !closed_; }

    // Escape or the window's close button: the window goes, the pacing ends.
    void PollWindow() {
        if (closed_ || !tess::ogl::platform::NativeCloseRequested(native_)) return;
        closed_ = true;
        tess::ogl::platform::NativeShow(native_, false);
        tess::ogl::platform::NativeFlush(native_);
        std::printf("window: closed; the remaining stages run at once\n");
        std::fflush(stdout);
    }

    // A stage: its photographed frame, drawn at progress shotAt, then told with the glyphs
    // that frame drew (the stage's line). On a real window the stage plays for a few
    // seconds at the host's frame rate, the progress going from 0 to 1 and the
    // photographed frame in its place among the others.
    void Stage(const std::string& shot, double shotAt, const std::function<void(double)>& draw,
               const std::function<void(int)>& told) {
        const int frames = Paced() ? static_cast<int>(kStageSeconds * kFramesPerSecond) : 1;
        const int shotFrame = frames == 1 ? 0 : static_cast<int>(std::lround(shotAt * (frames - 1)));
        const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            const bool isShot = i == shotFrame;
            if (!isShot && !Paced()) continue;
            const int before = glyphCount_;
            DrawFrame(isShot ? shotAt : static_cast<double>(i) / (frames - 1), draw, isShot ? shot : std::string());
            if (isShot) {
                told(glyphCount_ - before);
                std::fflush(stdout);
            }
            if (Paced()) {
                std::this_thread::sleep_until(start + (i + 1) * period);
                PollWindow();
            }
        }
    }

    std::string LastShot() const {
        if (lastShot_.empty()) return "no screenshot (no graphics library)";
        if (shots_.empty() || shots_.back() != lastShot_) return "screenshot " + lastShot_ + " not written";
        return "screenshot " + lastShot_;
    }

    void Value(const std::string& key, const std::string& value) { values_.emplace_back(key, value); }
    bool WriteValues() const {
        std::string text;
        for (const auto& [k, v] : values_) text += k + "=" + v + "\n";
        return tess::WriteGameFileAtomic("demo_values.txt", text);
    }

    SimHost sim_;
    tess::testing::GlyphRecorder glyphs_;
    std::vector<int32_t> args_;
    int failures_ = 0;
    // What the demo could not do that it was asked to (files it could not write).
    std::vector<std::string> faults_;
    std::string lastShot_;
    int glyphCount_ = 0;
    int32_t screenWidth_ = 640;
    int32_t screenHeight_ = 480;

    void* glLibrary_ = nullptr;
    tess::ogl::GlDriver* driver_ = nullptr;
    DestroyGlFn destroyGl_ = nullptr;
    std::unique_ptr<tess::ogl::platform::PlatformWindow> window_;
    tess::ogl::platform::NativeWindow* native_ = nullptr;  // the real window, when there is a display
    std::unique_ptr<tess::testing::LocalHttpServer> receiver_;
    bool closed_ = false;
    tess::ogl::HostWindow hostWindow_{};
    tess::ogl::DisplayFormat displayFormat_{};
    std::vector<std::string> shots_;
    std::vector<std::pair<std::string, std::string>> values_;
};

bool DemoHost::LoadGraphics(const std::string& libraryName) {
    // The host loads its graphics library from its own folder by the file name it holds.
    glLibrary_ = tess::LoadGameModule(libraryName);
    if (!glLibrary_) {
        std::printf("graphics: %s (%s) cannot be loaded: %s\n", libraryName.c_str(),
                    tess::ModuleFileName(libraryName).c_str(), dlerror());
        return false;
    }
    auto create = reinterpret_cast<CreateGlFn>(dlsym(glLibrary_, "CreateGl"));
    destroyGl_ = reinterpret_cast<DestroyGlFn>(dlsym(glLibrary_, "DestroyGl"));
    if (!create || !destroyGl_) {
        std::printf("graphics: %s lacks CreateGl or DestroyGl\n", libraryName.c_str());
        return false;
    }
    driver_ = create();
    if (!driver_) {
        std::printf("graphics: CreateGl gave no driver\n");
        return false;
    }
    // The host's game window has the host's screen size; the plug-in sizes it further.
    // With a display it is a real window on it.
    window_ = std::make_unique<tess::ogl::platform::PlatformWindow>(screenWidth_, screenHeight_);
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        native_ = tess::ogl::platform::CreateNativeWindow(screenWidth_, screenHeight_, kWindowTitle);
        if (!native_) std::printf("graphics: display %s cannot be opened; drawing off screen\n", display);
    }
    window_->native = native_;
    hostWindow_.window = window_.get();
    const bool ready = Slot<bool>(kSlotInitialize, static_cast<const tess::ogl::HostWindow*>(&hostWindow_),
                                  &displayFormat_);
    if (native_ && ready) tess::ogl::platform::WaitNativeShown(native_, kShowWaitMs);
    std::printf("graphics: %s loaded as %s, CreateGl and Initialize at %dx%d: %s; window %dx%d %s\n",
                libraryName.c_str(), tess::ModuleFileName(libraryName).c_str(), screenWidth_, screenHeight_,
                ready ? "ready" : "failed", window_->ClientWidth(), window_->ClientHeight(),
                native_ ? "on the display" : "off screen");
    Value("window_width", std::to_string(window_->ClientWidth()));
    Value("window_height", std::to_string(window_->ClientHeight()));
    if (!ready) {
        faults_.push_back("the graphics library's Initialize failed");
        destroyGl_(driver_);
        driver_ = nullptr;
        return false;
    }
    return true;
}

void DemoHost::StartScoreBoard() {
    // A TESS_SCOREBOARD the extension would not take leaves it at the built-in name, which
    // must not be looked up from here either.
    const char* named = std::getenv("TESS_SCOREBOARD");
    if (named && tess::ParseScoreBoardAddress(named)) return;
    receiver_ = std::make_unique<tess::testing::LocalHttpServer>();
    // Without a receiver the upload goes to a port where nothing listens: the built-in
    // board's name must not be looked up from here.
    const uint16_t port = receiver_->Listening() ? receiver_->Port() : tess::testing::LocalHttpServer::RefusedPort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ::setenv("TESS_SCOREBOARD", address.c_str(), 1);
    if (receiver_->Listening()) {
        std::printf("score board: the demo's own receiver listens on %s\n", address.c_str());
    } else {
        receiver_.reset();
        std::printf("score board: no receiver can listen on 127.0.0.1; uploads go nowhere\n");
    }
}

int DemoHost::Run(const std::string& extensionPath) {
    SeedHost();
    StartScoreBoard();

    // ---- Attach ------------------------------------------------------------------------
    void* lib = dlopen(extensionPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", extensionPath.c_str(), dlerror());
        return 1;
    }
    auto bind = reinterpret_cast<BindFn>(dlsym(lib, "TessBindHost"));
    auto entry = reinterpret_cast<EntryFn>(dlsym(lib, "DllMain"));
    if (!bind || !entry || !dlsym(lib, "_Z8fnQelvanv") || !dlsym(lib, "nQelvan")) {
        std::fprintf(stderr, "%s lacks its exports\n", extensionPath.c_str());
        dlclose(lib);
        return 1;
    }
    sim_.AddPort(bind(&sim_));
    entry(lib, 1, nullptr);
    screenWidth_ = sim_.Mem().ReadI32(tess::host::HostScreenWidth);
    screenHeight_ = sim_.Mem().ReadI32(tess::host::HostScreenHeight);
    if (screenWidth_ <= 0 || screenHeight_ <= 0) {
        screenWidth_ = 640;
        screenHeight_ = 480;
    }
    // The name area: "push <name>" then a short jump over the name.
    const Addr nameAddr = sim_.Mem().Read32(kNameAreaSite + 1);
    const std::string libraryName = sim_.Mem().ReadCString(nameAddr, 32);
    const float capship = sim_.Mem().ReadFloat(kCapshipDistanceValue);
    const int32_t asteroids = sim_.Mem().ReadI32(kAsteroidCountValue);
    std::printf("attach: %zu host writes; graphics library \"%s\", screen %dx%d, capital-ship distance %.0f, "
                "asteroids %d\n",
                sim_.Mem().Writes().size(), libraryName.c_str(), screenWidth_, screenHeight_, capship, asteroids);
    Value("graphics_library", libraryName);
    Value("screen_width", std::to_string(screenWidth_));
    Value("screen_height", std::to_string(screenHeight_));
    Value("capship_distance", std::to_string(static_cast<int64_t>(capship)));
    Value("asteroid_count", std::to_string(asteroids));

    // ---- Start-up ----------------------------------------------------------------------
    RunSite(kStartupSite);
    std::string opened;
    for (const auto& c : sim_.Routine(tess::host::routine::HostOpenArchive).Calls())
        if (!c.args.empty()) opened += (opened.empty() ? "" : ", ") + sim_.Mem().ReadCString(c.args[0], 200);
    const int32_t uploadAllowed = Op(kOpUploadAllowed);
    const int32_t sendScores = Op(kOpSendScores);
    std::printf("start-up: host opened archives [%s]; simulator archive check %s; sending scores %s\n",
                opened.c_str(), uploadAllowed == 1 ? "passed" : "failed", sendScores == 1 ? "on" : "off");
    Value("archives_opened", opened);
    // From here on nothing looks at the host's calls: a record of each would grow with
    // every glyph of a long run.
    sim_.SetRecordCalls(false);
    Value("upload_allowed", std::to_string(uploadAllowed));
    Value("send_scores", std::to_string(sendScores));

    // ---- Graphics library --------------------------------------------------------------
    LoadGraphics(libraryName);
    if (driver_) Slot(kSlotClearColour, uint32_t{demo::kClearColour});
    Stage("shot_1_frame.bmp", 0.0, [this](double) {
        for (const demo::DemoRect& r : demo::kRects) Slot(kSlotDrawRect, r.x0, r.y0, r.x1, r.y1, uint32_t{r.colour}, true);
        Slot(kSlotDrawRect, 40, 200, 600, 440, uint32_t{0xFFE0}, false);
        Slot(kSlotDrawLine, 40, 200, 600, 440, uint32_t{0xFFFF});
        Slot(kSlotDrawCircle, 320, 320, 80, uint32_t{0xF81F}, true);
    }, [this](int) {
        std::printf("frame: cleared, three rectangles, an outline, a line and a circle; %s\n", LastShot().c_str());
    });

    // ---- Star box ----------------------------------------------------------------------
    // The camera turns a quarter of the way round while the stage plays.
    tess::ogl::HostCamera camera{};
    camera.x0 = 0;
    camera.y0 = 0;
    camera.x1 = screenWidth_;
    camera.y1 = screenHeight_;
    camera.nearClip = 1.0f;
    camera.farClip = 100.0f;
    camera.sx = 1.0f;
    camera.sy = static_cast<float>(screenWidth_) / static_cast<float>(screenHeight_);
    const float axes[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    vkr::Host3x4 object{};
    std::memcpy(object.q, axes, sizeof axes);
    // Photographed half-way, looking at the corner where two side faces meet.
    Stage("shot_2_starbox.bmp", 0.5, [&](double t) {
        const float turn = static_cast<float>(t * 1.5707963267948966);
        const float c = std::cos(turn), s = std::sin(turn);
        const float turned[12] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0};
        std::memcpy(camera.axes.q, turned, sizeof turned);
        Slot(kSlotBeginScene, static_cast<const tess::ogl::HostCamera*>(&camera));
        Slot(kSlotBeginView3D, true, 0, 0, screenWidth_, screenHeight_);
        Slot(kSlotDrawPixel, screenWidth_ / 2, screenHeight_ / 2, uint32_t{0xFFFF});  // the host's stars ask for the sky
        Slot(kSlotObjectTransform, static_cast<const vkr::Host3x4*>(&object));
        Slot(kSlotEndView3D);
    }, [this](int) {
        std::printf("star box: a scene from the host's camera with the plug-in's star box; %s\n", LastShot().c_str());
    });

    // ---- Mission start and script --------------------------------------------------------
    RunSite(kMissionStartSite, [](HostFrame& f) { f.Push(0x5e5e5e5e); });
    Op(kOpUnknown);  // the host's own operation: the extension runs its mission detection here
    Op(kOpSetScore, {demo::kScore});
    Op(kOpQueueMessage, {2, 250});
    Op(kOpBreakdownRow, {3, 1200, static_cast<int32_t>(demo::kKills)});
    Op(kOpBreakdownRow, {4, 500, Op(kOpGunAccuracy)});
    Op(kOpBreakdownRow, {5, -200, static_cast<int32_t>(demo::kMissionClock)});
    const int32_t scriptScore = Op(kOpGetScore);
    std::printf("mission: %s started; script score %d, a message and three breakdown rows set\n", demo::kMissionFile,
                scriptScore);
    Value("script_score", std::to_string(scriptScore));

    // ---- In flight -----------------------------------------------------------------------
    // Played, the score counts up to the script's score under the message line, then stays.
    constexpr double kCounted = 0.75;
    sim_.Mem().Seed32(kFlightRecord + 0x44, kPlayerObject);
    bool counting = false;
    Stage("shot_3_flight.bmp", kCounted, [&](double t) {
        // A window closed while counting still photographs the whole score.
        if (Paced() || counting) {
            Op(kOpSetScore, {static_cast<int32_t>(std::lround(scriptScore * std::min(1.0, t / kCounted)))});
            counting = t < kCounted;
        }
        Slot(kSlotDrawRect, 0, screenHeight_ * 60 / 100, screenWidth_, screenHeight_ * 70 / 100, uint32_t{demo::kBandColour},
             true);
        RunSite(kFlightSite, [this](HostFrame& f) {
            f.eax = kPlayerObject;
            sim_.Mem().Seed32(f.ebp - 0x10, kFlightRecord);  // the host's local: its flight record
        });
    }, [this](int glyphs) {
        std::printf("flight: score and message line drawn through the host's glyphs (%d glyphs); %s\n", glyphs,
                    LastShot().c_str());
        Value("flight_glyphs", std::to_string(glyphs));
    });

    // ---- Upload ----------------------------------------------------------------------------
    // The loaded library took its board from TESS_SCOREBOARD, as StartScoreBoard left it.
    const char* named = std::getenv("TESS_SCOREBOARD");
    const tess::ScoreBoardAddress board =
        named ? tess::ParseScoreBoardAddress(named).value_or(tess::ScoreBoard()) : tess::ScoreBoard();
    const std::size_t receivedBefore = receiver_ ? receiver_->RequestCount() : 0;
    Op(kOpUpload, {demo::kVersion, demo::kShip});
    const std::string gates = std::string("check ") + (uploadAllowed == 1 ? "passed" : "failed") + ", sending " +
                              (sendScores == 1 ? "on" : "off");
    if (!receiver_) {
        std::printf("upload: score %d of mission %d handed to the score board at %s:%u when allowed (%s); whether it "
                    "arrived is the board's to tell\n",
                    scriptScore, demo::kMissionId, board.host.c_str(), static_cast<unsigned>(board.port), gates.c_str());
    } else if (receiver_->RequestCount() > receivedBefore) {
        std::printf("upload: score %d of mission %d sent to the demo's score board at %s:%u (%s); it received \"%s\"\n",
                    scriptScore, demo::kMissionId, board.host.c_str(), static_cast<unsigned>(board.port), gates.c_str(),
                    receiver_->Requests().back().requestLine.c_str());
    } else {
        std::printf("upload: score %d of mission %d not sent; the demo's score board at %s:%u received nothing (%s)\n",
                    scriptScore, demo::kMissionId, board.host.c_str(), static_cast<unsigned>(board.port), gates.c_str());
    }

    // ---- Breakdown ---------------------------------------------------------------------------
    Stage("shot_4_breakdown.bmp", 0.0, [this](double) {
        RunSite(kBreakdownSite, [](HostFrame& f) {
            f.Push(0xb1b1b1b1);  // saved EBX
            f.Push(0x51515151);  // saved ESI
            f.Push(0xd1d1d1d1);  // saved EDI
        });
    }, [this](int glyphs) {
        std::printf("breakdown: %d glyphs drawn; %s\n", glyphs, LastShot().c_str());
        Value("breakdown_glyphs", std::to_string(glyphs));
    });
    RunSite(kScoreTransferSite);
    const int32_t hostScore = sim_.Mem().ReadI32(tess::host::HostScore);
    std::printf("hand-over: host score %d\n", hostScore);
    Value("host_score", std::to_string(hostScore));

    // ---- Movie -----------------------------------------------------------------------------
    // Played, the movie's frames follow one another; the photographed one is the shown frame.
    sim_.Mem().Seed32(kMovieObject + tess::kMovieObjFrame16, 0);
    sim_.Mem().Seed(kMovieObject + tess::kMovieObjPixelFormat, {tess::kPixelFormat565});
    sim_.Mem().Seed(kMovieRequest, {static_cast<uint8_t>(demo::kMovieWidth), 0, static_cast<uint8_t>(demo::kMovieHeight),
                                    0});
    sim_.Mem().SeedString(kMovieRequest + tess::kMovieReqTag, "DIVX");
    sim_.Mem().SeedString(kMovieRequest + tess::kMovieReqName, demo::kMovieName);
    const int outW = 2 * demo::kMovieWidth, outH = demo::kMovieHeight;
    std::vector<uint16_t> pixels(static_cast<std::size_t>(outW) * outH);
    int decoded = -1;
    bool anyLit = false;
    const auto decode = [&](int movieFrame) {
        if (movieFrame == decoded) return;
        decoded = movieFrame;
        sim_.Mem().Seed32(kMovieRequest + tess::kMovieReqFrame, static_cast<uint32_t>(movieFrame));
        HostFrame f = SimHost::NewFrame();
        const auto run = sim_.RunAsCall(tess::kMovieFrameRoutine, kCallerReturn, {kMovieObject, kMovieRequest}, f);
        if (!run.entered) ++failures_;
        const Addr picture = sim_.Mem().Read32(kMovieObject + tess::kMovieObjPicture);
        anyLit = false;
        if (picture != 0) {
            sim_.Mem().PeekInto(picture, reinterpret_cast<uint8_t*>(pixels.data()), pixels.size() * 2);
            for (uint16_t p : pixels) anyLit = anyLit || p != 0;
        }
    };
    const double shownAt = (demo::kMovieShownFrame + 0.5) / demo::kMovieFrames;
    Stage("shot_5_movie.bmp", shownAt, [&](double t) {
        decode(std::min(demo::kMovieFrames - 1, static_cast<int>(t * demo::kMovieFrames)));
        Image16 image;
        image.width = outW;
        image.height = outH;
        image.pixels = pixels.data();
        // The image record's position is one past the first pixel.
        image.x = (screenWidth_ - outW) / 2 + 1;
        image.y = (screenHeight_ - outH) / 2 + 1;
        Slot(kSlotDrawImage16, reinterpret_cast<const void*>(&image));
    }, [&](int) {
        std::printf("movie: frame %d of divx\\%s decoded (%dx%d, %s); %s\n", demo::kMovieShownFrame, demo::kMovieName,
                    outW, outH, anyLit ? "picture" : "no picture", LastShot().c_str());
        Value("movie_picture", anyLit ? "1" : "0");
    });

    // ---- Fiction ---------------------------------------------------------------------------
    FictionOp(kOpSetTextBox, {100, 150, 900, 850});
    FictionOp(kOpSetTextVariable, {0, scriptScore});
    FictionOp(kOpShowFiction, {demo::kFictionNumber});
    sim_.Mem().Seed32(kScreenRecord + 0x54, 0);
    Stage("shot_6_fiction.bmp", 0.0, [this](double) {
        RunSite(kFictionFrameSite, [](HostFrame& f) { f.edi = kScreenRecord; });
    }, [this](int glyphs) {
        std::printf("fiction: text %d shown (%d glyphs); %s\n", demo::kFictionNumber, glyphs, LastShot().c_str());
        Value("fiction_glyphs", std::to_string(glyphs));
    });

    // ---- Stop ------------------------------------------------------------------------------
    // The driver, then the record's drawable, then the real window under it.
    if (driver_) destroyGl_(driver_);
    driver_ = nullptr;
    window_.reset();
    tess::ogl::platform::DestroyNativeWindow(native_);
    native_ = nullptr;
    std::string shotList;
    for (const std::string& s : shots_) shotList += (shotList.empty() ? "" : ",") + s;
    Value("screenshots", shotList);
    Value("host_faults", std::to_string(sim_.Mem().FaultCount()));
    const bool valuesWritten = WriteValues();
    if (!valuesWritten) faults_.push_back("demo_values.txt was not written");
    std::printf("stop: driver destroyed; %zu screenshots in %s; %d host sites without a patch; %s\n",
                shots_.size(), fs::current_path().c_str(), failures_,
                valuesWritten ? "values in demo_values.txt" : "no values written");

    sim_.AddPort(nullptr);
    bind(nullptr);
    // The extension stays loaded to the end of the process, as an imported library does in
    // the game; unloading it would also unload the TLS of its libraries, whose stale
    // entries the leak checker's exit scan then trips over.
    if (failures_ != 0) return 3;
    if (!faults_.empty()) {
        std::string what;
        for (const std::string& f : faults_) what += (what.empty() ? "" : "; ") + f;
        std::printf("demo failed: %s\n", what.c_str());
        std::fflush(stdout);
        return kExitFaults;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The HTTP library and its own libraries set up once, before any thread exists, as
    // its documentation asks, whether or not the mission sends a score.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string extension;
    if (argc > 1) {
        extension = argv[1];
    } else {
        // The host's import finds the library beside the program in the game folder first.
        const fs::path local = fs::absolute(tess::ResolveGameName("libtessaral.so"));
        extension = fs::exists(local) ? local.string() : std::string(TESS_LIBRARY_PATH);
    }
    try {
        DemoHost host;
        return host.Run(extension);
    } catch (const std::bad_alloc&) {
        std::printf("demo failed: out of memory\n");
        std::fflush(stdout);
        return kExitFaults;
    }
}
