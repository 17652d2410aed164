// A stand-in for the host's graphics side on Windows: it makes the game window as the host
// does (640x480, framed), loads the plug-in by file name, takes CreateGl from it and drives
// the driver through its table with thiscall, as the host does. What it checks is printed,
// one line each; the last line counts the failures and the exit code is that count.
//
//   gl_host_standin frames [reference folder]   windowed 1280x720: the window after
//       Initialize, the frame script's screenshots (compared byte for byte with those in the
//       reference folder), the swap interval's entry point, failing allocations in the slots
//   gl_host_standin fullscreen                  640x480 full screen, in a virtual desktop:
//       the display mode, the window's style and place, a frame filling the screen
//   gl_host_standin messagebox                  no archive: the box, its text and caption;
//       a picture of it in messagebox.bmp; closed by the Return key; the driver goes on
//
// Built as the game's executable too (TESS_GAME_IMAGE): the image covers the host's
// addresses and imports tessaral.dll, whose attach names the graphics library in the
// host's name area; that name is the one loaded, so the frames run game -> extension ->
// plug-in.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_script.h"

namespace script = tess::ogl::script;
using tess::ogl::DisplayFormat;
using tess::ogl::DriverInfo;
using tess::ogl::HostWindow;

#if defined(TESS_GAME_IMAGE)
// The host's code range, 0x401000 up to 0x600000, int3 throughout: the attach writes its
// patches and the name area there, and nothing here runs it.
__asm__(".section .host,\"xr\"\n"
        ".fill 0x600000-0x401000,1,0xcc\n"
        ".text\n");
// The imports that make the loader load the extension, by the host's decorated names.
extern void* imp_fn __asm__("\"__imp_?fnQelvan@@YAHXZ\"");
#endif

namespace {

int failures = 0;

void Check(bool ok, const char* format, ...) {
    std::printf("%s ", ok ? "ok  " : "FAIL");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
    if (!ok) ++failures;
}

[[noreturn]] void Finish() {
    std::printf("%d failure(s)\n", failures);
    std::fflush(stdout);
    std::fflush(stderr);
    // The test harness takes the exit code; Wine's process end would wait for its threads.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(failures));
    ExitProcess(static_cast<UINT>(failures));
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

constexpr int kHostWidth = 640;
constexpr int kHostHeight = 480;

// The host's window: an overlapped window of 640x480 at the desktop's corner, shown.
HWND MakeGameWindow() {
    static bool registered = false;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "DrakmereWindow";
        registered = RegisterClassA(&wc) != 0;
    }
    HWND window = CreateWindowExA(0, "DrakmereWindow", "Vexmoor: Tessaral", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  kHostWidth, kHostHeight, nullptr, nullptr, instance, nullptr);
    Pump();
    return window;
}

using CreateGlFn = void* (*)();
using DestroyGlFn = void (*)(void*);
using InitGlFn = void (*)();

struct Plugin {
    HMODULE module = nullptr;
    CreateGlFn create = nullptr;
    DestroyGlFn destroy = nullptr;
    InitGlFn init = nullptr;
};

Plugin LoadPlugin(const char* name) {
    Plugin p;
    p.module = LoadLibraryA(name);
    Check(p.module != nullptr, "LoadLibraryA(\"%s\") loads the plug-in", name);
    if (!p.module) Finish();
    p.create = reinterpret_cast<CreateGlFn>(reinterpret_cast<void*>(GetProcAddress(p.module, "CreateGl")));
    p.destroy = reinterpret_cast<DestroyGlFn>(reinterpret_cast<void*>(GetProcAddress(p.module, "DestroyGl")));
    p.init = reinterpret_cast<InitGlFn>(reinterpret_cast<void*>(GetProcAddress(p.module, "InitGl")));
    Check(p.create && p.destroy && p.init, "CreateGl, DestroyGl and InitGl are exported by name");
    const auto byOrdinal = [&](int n) { return reinterpret_cast<void*>(GetProcAddress(p.module, MAKEINTRESOURCEA(n))); };
    Check(byOrdinal(1) == reinterpret_cast<void*>(p.create) && byOrdinal(2) == reinterpret_cast<void*>(p.destroy) &&
              byOrdinal(3) == reinterpret_cast<void*>(p.init),
          "and by the ordinals 1, 2 and 3");
    if (!p.create || !p.destroy || !p.init) Finish();
    return p;
}

// The slot in a module's import table through which it calls `name` of `dll`.
void** ImportSlot(HMODULE module, const char* dll, const char* name) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto** slots = reinterpret_cast<void**>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) return slots;
        }
    }
    return nullptr;
}

// Replaces the module's import; gives the previous target (null when it has no such import).
void* Redirect(HMODULE module, const char* dll, const char* name, void* to) {
    void** slot = ImportSlot(module, dll, name);
    if (!slot) return nullptr;
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    void* previous = *slot;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, old, &old);
    FlushInstructionCache(GetCurrentProcess(), slot, sizeof *slot);
    return previous;
}

template <typename R = void, typename... Args>
R Slot(void* driver, int slot, Args... args) {
    return script::CallSlot<R>(driver, slot, args...);
}

struct Game {
    HWND window = nullptr;
    void* driver = nullptr;
    HostWindow hostWindow{};
    DisplayFormat format{};
};

// CreateGl, then Initialize with the game window's record.
bool CreateAndInitialize(const Plugin& plugin, Game& game) {
    game.window = MakeGameWindow();
    game.driver = plugin.create();
    if (!game.window || !game.driver) return false;
    game.hostWindow.window = game.window;
    const bool result =
        Slot<bool>(game.driver, script::kSlotInitialize, static_cast<const HostWindow*>(&game.hostWindow), &game.format);
    Pump();
    return result;
}

void DestroyGame(const Plugin& plugin, Game& game) {
    plugin.destroy(game.driver);
    game.driver = nullptr;
    DestroyWindow(game.window);
    game.window = nullptr;
    Pump();
}

bool SamePixel(const script::Pixel& a, const script::Pixel& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The corners and the middle of a screenshot, which a frame cleared to the script's clear
// colour must all show.
bool ShotIsCleared(const std::string& bmp, int w, int h) {
    const script::Pixel clear{0, 0, (script::kClearColour & 0x1F) << 3};
    const int points[5][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h - 2}};
    for (const auto& p : points)
        if (!SamePixel(script::BmpPixel(bmp, p[0], p[1]), clear)) {
            const script::Pixel got = script::BmpPixel(bmp, p[0], p[1]);
            std::printf("     (%d, %d) is (%d, %d, %d)\n", p[0], p[1], got.r, got.g, got.b);
            return false;
        }
    return true;
}

// A frame with one green rectangle: the driver draws.
bool FrameDraws(const Game& game, int w, int h) {
    script::FrameScript frames(game.driver);
    DeleteFileA("draws.bmp");
    frames.PlainFrame(0x07E0, "draws.bmp");
    const std::string bmp = script::ReadFile("draws.bmp");
    // Virtual (200, 150) inside the rectangle; the 640x480 screen letterboxed into w x h.
    const float scale = static_cast<float>(w) / h > 1.333f ? h / 480.0f : w / 640.0f;
    const int x = static_cast<int>((w - 640 * scale) / 2 + 200 * scale);
    const int y = static_cast<int>((h - 480 * scale) / 2 + 150 * scale);
    return SamePixel(script::BmpPixel(bmp, x, y), script::Pixel{0, 252, 0});
}

void CheckDriverRecords(const Game& game) {
    DriverInfo info{};
    DriverInfo* back = Slot<DriverInfo*>(game.driver, script::kSlotDriverInfo, &info);
    Check(back == &info && info.banner && std::strcmp(info.banner, "OpenGL Beta [VKR v0.4]") == 0 &&
              info.value4 == 0 && info.value8 == 4 && info.value12 == 0,
          "GetDriverInfo fills the banner \"%s\" and 0, 4, 0", info.banner ? info.banner : "(none)");
    const uint8_t want[6] = {3, 11, 2, 5, 3, 0};
    Check(std::memcmp(&game.format.redLoss, want, 6) == 0 && game.format.marker == -1 && game.format.flags[0] == 1 &&
              game.format.flags[5] == 1,
          "Initialize fills the display format: 565 layout 3 11 2 5 3 0, marker -1, flags 1");
}

struct Metrics {
    int frameX = GetSystemMetrics(SM_CXFRAME);
    int frameY = GetSystemMetrics(SM_CYFRAME);
    int caption = GetSystemMetrics(SM_CYCAPTION);
};

void CheckWindowed(const Game& game, int w, int h, const RECT& before) {
    const Metrics m;
    Check(m.frameX > 0 && m.frameY > 0 && m.caption > 0, "GetSystemMetrics: frame %dx%d, caption %d", m.frameX,
          m.frameY, m.caption);
    const LONG style = GetWindowLongA(game.window, GWL_STYLE);
    // Windows keeps WS_CLIPSIBLINGS on every top-level window.
    Check((style & ~(WS_VISIBLE | WS_CLIPSIBLINGS)) == 0x00C80000 && IsWindowVisible(game.window),
          "windowed style 0x%08lx: WS_CAPTION | WS_SYSMENU, visible", static_cast<unsigned long>(style));
    Check(!(GetWindowLongA(game.window, GWL_EXSTYLE) & WS_EX_TOPMOST), "the window is not topmost");
    RECT r{};
    GetWindowRect(game.window, &r);
    Check(r.left == before.left && r.top == before.top && r.right - r.left == w + 2 * m.frameX &&
              r.bottom - r.top == h + 2 * m.frameY + m.caption,
          "window rectangle (%ld, %ld)-(%ld, %ld): kept in place, %d + 2 frames wide, %d + 2 frames + caption high",
          r.left, r.top, r.right, r.bottom, w, h);
    // The system frames a window without a sizing border more thinly than the frame metrics
    // the driver adds, and recomputes the frame at the resize: the client is larger by the
    // difference, and the driver's w x h sits in its bottom-left corner.
    const int extraX = 2 * (m.frameX - GetSystemMetrics(SM_CXFIXEDFRAME));
    const int extraY = 2 * (m.frameY - GetSystemMetrics(SM_CYFIXEDFRAME));
    RECT c{};
    GetClientRect(game.window, &c);
    Check(c.right == w + extraX && c.bottom == h + extraY, "client area %ldx%ld: %dx%d and %d, %d pixels of thinner frame",
          c.right, c.bottom, w, h, extraX, extraY);
    Check(GetForegroundWindow() == game.window, "the window is in the foreground");
}

// ---- Frames ------------------------------------------------------------------------------

// The textured 2D quads (images in the textured scaling modes, bitmaps in mode 0) fault in
// Mesa llvmpipe's generated code when it runs under Wine on qemu-i386 (a texel address 2 GiB
// off); they run in a process of their own under softpipe (the "textured" mode, started with
// GALLIUM_DRIVER=softpipe), compared with the Linux build's softpipe shots.
bool Textured2D(const script::Stage& stage) {
    return (stage.draw == 1 && stage.scaling != script::kPixelZoom) ||
           (stage.draw == 2 && stage.scaling == script::kTextured);
}

// The stages a run plays and the Linux shots it compares them with.
struct Selection {
    const char* name;
    bool (*plays)(const script::Stage&);
    const char* referencePrefix;  // of the Linux shot's file name
};
bool NotTextured2D(const script::Stage& stage) { return !Textured2D(stage); }
bool PixelWrites(const script::Stage& stage) { return stage.scaling != script::kTextured && !Textured2D(stage); }
constexpr Selection kLlvmpipeStages{"llvmpipe", NotTextured2D, ""};
constexpr Selection kSoftpipeStages{"softpipe", Textured2D, "softpipe_"};
constexpr Selection kPixelWriteStages{"pixel writes", PixelWrites, ""};

int CountStages(const Selection& selection) {
    int n = 0;
    for (const script::Stage& stage : script::kStages) n += selection.plays(stage) ? 1 : 0;
    return n;
}

// How far a stage's screenshot may be from the Linux build's: the largest difference of one
// byte and the share of bytes that differ, as measured between the two builds (the same Mesa
// rasteriser, the same frames). Rasterising the same primitives into a window's drawable and
// into a pbuffer leaves a few edge pixels one step apart; the star box's faces, minified
// through mipmaps, differ more at some texels.
struct Bound {
    int largest;
    long perMillion;  // differing bytes per million
};
Bound BoundOf(const script::Stage& stage) {
    if (stage.draw == 5) return {24, 200};
    // Through pixel zoom at 1.5 (1280x720): a window pixel whose centre lies on the edge between
    // two zoomed pixels (every third row and column) takes either neighbour as the rasteriser
    // rounds, and Mesa's i386 build takes the other one than the Linux build (llvmpipe and
    // softpipe differ there too; bare_wgl_zoom shows it without the plug-in, as an expected
    // failure). Not a shift of the picture: the other rows and columns are the same, and
    // moving the raster by 1/64 or 1/8 pixel changes no byte. One 5-bit step on the image's
    // gradients (about 10,800 bytes per million); the whole colour at a bitmap's edge (about
    // 160 bytes per million).
    if (stage.scaling == script::kPixelZoom) return stage.draw == 1 ? Bound{8, 12000} : Bound{255, 400};
    // Under softpipe: texels of the scaled pictures that linear filtering mixes from two
    // come out one step apart between the Windows build's Mesa (i386) and the Linux one,
    // about 560 bytes per million (measured on the bitmaps' frame).
    if (Textured2D(stage)) return {1, 1000};
    return {1, 100};
}

bool HasScaling(const Selection& selection, int scaling) {
    for (const script::Stage& stage : script::kStages)
        if (stage.scaling == scaling && selection.plays(stage)) return true;
    return false;
}

void PlayStages(const Game& game, int scaling, const Selection& selection) {
    script::FrameScript frames(game.driver);
    Slot(game.driver, script::kSlotClearColour, uint32_t{script::kClearColour});
    for (size_t i = 0; i < script::kStages.size(); ++i) {
        const script::Stage& stage = script::kStages[i];
        if (stage.scaling != scaling || !selection.plays(stage)) continue;
        std::printf("frame %zu: %s\n", i + 1, stage.what);
        std::fflush(stdout);
        frames.Play(i);
        Pump();
    }
}

// Every stage of the selection compared with the Linux build's shot; each counts.
void CompareShots(const std::string& reference, const Selection& selection) {
    int same = 0, bounded = 0, compared = 0;
    for (const script::Stage& stage : script::kStages) {
        if (!selection.plays(stage)) continue;
        const std::string ours = script::ReadFile(stage.shot);
        const std::string theirsName = reference + "\\" + selection.referencePrefix + stage.shot;
        const std::string theirs = script::ReadFile(theirsName);
        const script::Difference d = script::Compare(ours, theirs);
        const Bound bound = BoundOf(stage);
        ++compared;
        if (d.bytes == 0) {
            ++same;
            Check(true, "%s: byte for byte the Linux build's (%zu bytes): %s", stage.shot, ours.size(), stage.what);
        } else if (d.bytes < 0) {
            Check(false, "%s: %zu bytes here, %zu in the Linux build's %s", stage.shot, ours.size(), theirs.size(),
                  theirsName.c_str());
        } else {
            const long limit = static_cast<long>(ours.size() / 1000000.0 * bound.perMillion);
            const bool within = d.largest <= bound.largest && d.bytes <= limit;
            bounded += within ? 1 : 0;
            Check(within,
                  "%s: %ld of %zu bytes differ from the Linux build's, by at most %d, the first at byte %ld (bound: "
                  "%ld bytes, by %d)",
                  stage.shot, d.bytes, ours.size(), d.largest, d.firstAt, limit, bound.largest);
        }
    }
    const int expected = CountStages(selection);
    Check(compared == expected && same + bounded == expected,
          "%s: %d of %d frames compared, %d byte-identical, %d within their bound", selection.name, compared, expected,
          same, bounded);
}

// ---- Swap interval ------------------------------------------------------------------------

using GetProcFn = PROC(WINAPI*)(LPCSTR);
GetProcFn realGetProc = nullptr;
intptr_t swapAnswer = 0;  // what wglGetProcAddress gives for the swap interval; 0: the real entry
int swapCalls = 0;
int swapValue = 0;
using SwapIntervalFn = BOOL(WINAPI*)(int);
SwapIntervalFn realSwapInterval = nullptr;

BOOL WINAPI CountingSwapInterval(int interval) {
    ++swapCalls;
    swapValue = interval;
    return realSwapInterval ? realSwapInterval(interval) : TRUE;
}

bool hideWindowPos = false;  // wglGetProcAddress has no glWindowPos2f, as the generic renderer
int windowPosAsked = 0;

PROC WINAPI AnsweringGetProc(LPCSTR name) {
    if (name && std::strcmp(name, "glWindowPos2f") == 0) {
        ++windowPosAsked;
        if (hideWindowPos) return nullptr;
    }
    if (name && std::strcmp(name, "wglSwapIntervalEXT") == 0) {
        realSwapInterval = reinterpret_cast<SwapIntervalFn>(reinterpret_cast<void*>(realGetProc(name)));
        if (swapAnswer != 0) return reinterpret_cast<PROC>(swapAnswer);
        return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CountingSwapInterval));
    }
    return realGetProc(name);
}

void CheckSwapInterval(const Plugin& plugin) {
    realGetProc = reinterpret_cast<GetProcFn>(
        Redirect(plugin.module, "opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(&AnsweringGetProc)));
    Check(realGetProc != nullptr, "the plug-in imports wglGetProcAddress from opengl32.dll");
    if (!realGetProc) return;
    // The real entry, then the small numbers opengl32 may answer instead of null.
    const intptr_t answers[] = {0, 1, 2, 3, -1};
    for (const intptr_t answer : answers) {
        swapAnswer = answer;
        swapCalls = 0;
        swapValue = 0;
        Game game;
        const bool initialized = CreateAndInitialize(plugin, game);
        if (answer == 0) {
            Check(initialized && swapCalls == 1 && swapValue == 1,
                  "Initialize sets the swap interval: wglSwapIntervalEXT(%d), %d call(s)", swapValue, swapCalls);
            Check(realSwapInterval != nullptr, "the context offers wglSwapIntervalEXT");
        } else {
            Check(initialized && FrameDraws(game, script::kWindowWidth, script::kWindowHeight),
                  "wglGetProcAddress answering %d for wglSwapIntervalEXT: not called, Initialize returns and a frame "
                  "draws",
                  static_cast<int>(answer));
        }
        DestroyGame(plugin, game);
    }
    Redirect(plugin.module, "opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(realGetProc));
}

// ---- Failing allocations ------------------------------------------------------------------

using MallocFn = void*(__cdecl*)(size_t);
using CallocFn = void*(__cdecl*)(size_t, size_t);
using ReallocFn = void*(__cdecl*)(void*, size_t);
MallocFn realMalloc = nullptr;
CallocFn realCalloc = nullptr;
ReallocFn realRealloc = nullptr;
long failIn = 0;  // the allocation that fails, counted down; 0: none
bool fired = false;

bool FailThisOne() {
    if (failIn == 0 || --failIn != 0) return false;
    fired = true;
    return true;
}
void* __cdecl FailingMalloc(size_t n) { return FailThisOne() ? nullptr : realMalloc(n); }
void* __cdecl FailingCalloc(size_t n, size_t size) { return FailThisOne() ? nullptr : realCalloc(n, size); }
void* __cdecl FailingRealloc(void* p, size_t n) { return FailThisOne() ? nullptr : realRealloc(p, n); }

struct FaultCase {
    const char* slot;
    int failure;  // the slot's result when its step fails (1: it made something, 0: nothing)
    int success;
    int (*call)(const Game&);
};

constexpr int kMostAllocations = 60;

const uint8_t kStream8[] = {1, 8, 1, 1, 8, 1};
const uint16_t kStream16[] = {1, 8, 1, 1, 8, 1};
const uint8_t kPaletteRgb[6] = {0, 0, 0, 255, 0, 0};

const tess::ogl::HostPalette* Palette() {
    static tess::ogl::HostPalette palette{{}, kPaletteRgb};
    return &palette;
}

int MakeBitmap8(const Game& g) {
    auto* b = Slot<void*>(g.driver, script::kSlotCreateBitmap8, int32_t{8}, int32_t{2}, kStream8, 0u, Palette());
    Slot(g.driver, script::kSlotDeleteBitmap, b);
    return b ? 1 : 0;
}
int MakeBitmap16(const Game& g) {
    auto* b = Slot<void*>(g.driver, script::kSlotCreateBitmap16, int32_t{8}, int32_t{2}, kStream16, 0u, Palette());
    Slot(g.driver, script::kSlotDeleteBitmap, b);
    return b ? 1 : 0;
}
int MakeMaterial(const Game& g) {
    static const uint8_t indices[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    tess::ogl::HostTexture texture{};
    texture.width = texture.height = 4;
    texture.indices = indices;
    texture.palette = Palette();
    auto* m = Slot<void*>(g.driver, script::kSlotCreateMaterial, static_cast<const tess::ogl::HostTexture*>(&texture));
    Slot(g.driver, script::kSlotDeleteMaterial, m);
    return m ? 1 : 0;
}
int NameScreenshot(const Game& g) {
    Slot(g.driver, script::kSlotScreenshot, "a screenshot name longer than any short text.bmp");
    return 0;
}
int ShootFrame(const Game& g) {
    // The pending shot is named before the failures start (see RunFaultCase).
    Slot(g.driver, script::kSlotEndFrame, 0u);
    return 0;
}
int SetSixLights(const Game& g) {
    std::vector<tess::ogl::HostLight> lights(6);
    std::vector<const tess::ogl::HostLight*> pointers;
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].type = static_cast<int32_t>(i < 2 ? i : 2);
        lights[i].range = 100;
        lights[i].constantAttenuation = 1;
        pointers.push_back(&lights[i]);
    }
    Slot(g.driver, script::kSlotSetLights, static_cast<const tess::ogl::HostLight* const*>(pointers.data()),
         static_cast<int32_t>(pointers.size()));
    return 0;
}
int DrawImage(const Game& g) {
    static std::vector<uint16_t> pixels(64 * 32, 0x001F);
    tess::ogl::HostImage16 image{};
    image.width = 64;
    image.height = 32;
    image.pixels = pixels.data();
    image.x = image.y = 1;
    Slot(g.driver, script::kSlotDrawImage16, static_cast<const tess::ogl::HostImage16*>(&image));
    return 0;
}

void CheckSlotFaults(const Plugin& plugin) {
    realMalloc = reinterpret_cast<MallocFn>(Redirect(plugin.module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingMalloc)));
    realCalloc = reinterpret_cast<CallocFn>(Redirect(plugin.module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&FailingCalloc)));
    realRealloc =
        reinterpret_cast<ReallocFn>(Redirect(plugin.module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&FailingRealloc)));
    Check(realMalloc && realCalloc && realRealloc, "the plug-in allocates through msvcrt's malloc, calloc and realloc");
    if (!realMalloc || !realCalloc || !realRealloc) return;

    // CreateGl itself: a null driver when its allocation fails.
    int nulls = 0;
    for (long k = 1; k <= kMostAllocations; ++k) {
        fired = false;
        failIn = k;
        void* d = plugin.create();
        failIn = 0;
        if (!fired) {
            plugin.destroy(d);
            break;
        }
        if (d == nullptr) ++nulls;
        plugin.destroy(d);
    }
    Check(nulls > 0, "CreateGl with its allocation failing gives null (%d run(s))", nulls);

    Game game;
    if (!CreateAndInitialize(plugin, game)) {
        Check(false, "a driver for the slot faults");
        return;
    }
    // The reports go to the standard error stream that the plug-in shares with this program.
    std::fflush(stderr);
    const bool redirected = std::freopen("slot_reports.txt", "w", stderr) != nullptr;
    const FaultCase cases[] = {
        {"CreateBitmap8", 0, 1, MakeBitmap8},   {"CreateBitmap16", 0, 1, MakeBitmap16},
        {"CreateMaterial", 0, 1, MakeMaterial}, {"RequestScreenshot", 0, 0, NameScreenshot},
        {"EndFrame", 0, 0, ShootFrame},         {"SetLights", 0, 0, SetSixLights},
        {"DrawImage16", 0, 0, DrawImage},
    };
    struct Outcome {
        int failed = 0, reported = 0, wrongResult = 0, noFrame = 0;
        bool finished = false;
    };
    std::vector<Outcome> outcomes;
    for (const FaultCase& c : cases) {
        Outcome o;
        for (long k = 1; k <= kMostAllocations; ++k) {
            const bool isEndFrame = c.call == ShootFrame;
            if (isEndFrame) {
                Slot(game.driver, script::kSlotScreenshot, "fault.bmp");
                Slot<bool>(game.driver, script::kSlotBeginFrame);
            } else if (c.call == SetSixLights || c.call == DrawImage) {
                Slot<bool>(game.driver, script::kSlotBeginFrame);
            }
            std::fflush(stderr);
            const long reportsBefore = std::ftell(stderr);
            fired = false;
            failIn = k;
            const int result = c.call(game);
            failIn = 0;
            std::fflush(stderr);
            const bool reported = std::ftell(stderr) > reportsBefore;
            if (!isEndFrame && (c.call == SetSixLights || c.call == DrawImage)) Slot(game.driver, script::kSlotEndFrame, 0u);
            if (!fired) {
                o.finished = true;
                if (result != c.success) ++o.wrongResult;
                break;
            }
            // The work may take a failure in its stride (a reader that fails is a missing file);
            // one that reaches the boundary is reported and gives the failure result.
            ++o.failed;
            if (reported) ++o.reported;
            if (reported && result != c.failure) ++o.wrongResult;
            if (!FrameDraws(game, script::kWindowWidth, script::kWindowHeight)) ++o.noFrame;
        }
        outcomes.push_back(o);
    }
    std::fflush(stderr);
    if (redirected) std::freopen("CONOUT$", "w", stderr);
    const std::string reports = script::ReadFile("slot_reports.txt");
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        const std::string report = std::string("slot ") + cases[i].slot + " failed: std::bad_alloc";
        Check(o.finished && o.reported > 0 && o.wrongResult == 0 && o.noFrame == 0 &&
                  reports.find(report) != std::string::npos,
              "%s: %d failing allocation(s), %d reported as \"%s\" with the failure result (%d not), a frame drawn "
              "after each (%d not)",
              cases[i].slot, o.failed, o.reported, report.c_str(), o.wrongResult, o.noFrame);
    }
    DestroyGame(plugin, game);
    Redirect(plugin.module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(realMalloc));
    Redirect(plugin.module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(realCalloc));
    Redirect(plugin.module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(realRealloc));
}

// ---- Runs -----------------------------------------------------------------------------------

// The folder the frames run in: the shots of this run beside the settings and the archive,
// apart from the reference shots the test copied in.
void EnterRunFolder(const char* name) {
    CreateDirectoryA(name, nullptr);
    SetCurrentDirectoryA(name);
}

const char* PluginName() {
#if defined(TESS_GAME_IMAGE)
    // The name area: "push <name>", then a short jump over the name.
    static char name[32] = {};
    const auto* area = reinterpret_cast<const unsigned char*>(0x43d4f5);
    uint32_t at = 0;
    std::memcpy(&at, area + 1, 4);
    Check(area[0] == 0x68 && at >= 0x401000 && at < 0x600000, "the extension wrote the name area at 0x43d4f5 (push 0x%08x)",
          static_cast<unsigned>(at));
    if (area[0] == 0x68 && at >= 0x401000 && at < 0x600000)
        std::memcpy(name, reinterpret_cast<const char*>(static_cast<uintptr_t>(at)), sizeof name - 1);
    Check(std::strcmp(name, "tess_ogl.dll") == 0, "the graphics library named there is \"%s\"", name);
    Check(GetModuleHandleA("tessaral.dll") != nullptr && GetModuleHandleA("tess_ogl.dll") == nullptr,
          "the extension is loaded, the plug-in not yet");
    return name;
#else
    return "tess_ogl.dll";
#endif
}

// A driver for each scaling mode that the selection has stages of, playing them.
void PlayEveryScaling(const Plugin& plugin, const Selection& selection) {
    for (const int scaling : script::kScalings) {
        if (!HasScaling(selection, scaling)) continue;
        script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName, scaling);
        Game game;
        Check(CreateAndInitialize(plugin, game), "a driver in scaling mode %d initialises", scaling);
        PlayStages(game, scaling, selection);
        DestroyGame(plugin, game);
    }
}

// The pixel writes once more with wglGetProcAddress answering null for glWindowPos2f, as the
// system's generic renderer (OpenGL 1.1) does: the bitmaps and images still land where the
// Linux build puts them. In a folder of its own, beside the first run's shots.
void CheckWithoutWindowPos(const Plugin& plugin, const std::string& reference) {
    realGetProc = reinterpret_cast<GetProcFn>(
        Redirect(plugin.module, "opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(&AnsweringGetProc)));
    if (!realGetProc) return;
    EnterRunFolder("no-window-pos");
    hideWindowPos = true;
    windowPosAsked = 0;
    PlayEveryScaling(plugin, kPixelWriteStages);
    hideWindowPos = false;
    Check(windowPosAsked > 0, "without glWindowPos2f (asked for %d time(s), answered null):", windowPosAsked);
    CompareShots("..\\" + reference, kPixelWriteStages);
    SetCurrentDirectoryA("..");
    Redirect(plugin.module, "opengl32.dll", "wglGetProcAddress", reinterpret_cast<void*>(realGetProc));
}

void RunFrames(const std::string& reference, bool all) {
    EnterRunFolder("run");
    Check(script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName),
          "tess_ogl.cfg (1280x720, windowed, star box) and tess_ogl.tre written");
    const Plugin plugin = LoadPlugin(PluginName());
    Game game;
    game.window = MakeGameWindow();
    RECT before{}, client{};
    GetWindowRect(game.window, &before);
    GetClientRect(game.window, &client);
    std::printf("host window: %ldx%ld at (%ld, %ld), client %ldx%ld\n", before.right - before.left,
                before.bottom - before.top, before.left, before.top, client.right, client.bottom);
    game.driver = plugin.create();
    Check(game.driver != nullptr, "CreateGl gives a driver");
    if (!game.driver) Finish();
    plugin.init();
    game.hostWindow.window = game.window;
    Check(Slot<bool>(game.driver, script::kSlotInitialize, static_cast<const HostWindow*>(&game.hostWindow),
                     &game.format),
          "Initialize with the game window returns true");
    Pump();
    CheckDriverRecords(game);
    CheckWindowed(game, script::kWindowWidth, script::kWindowHeight, before);
    PlayStages(game, script::kTextured, kLlvmpipeStages);
    DestroyGame(plugin, game);
    std::printf("DestroyGl done\n");
    // The other scaling modes, a driver each: pixel zoom (fast scaling) and unscaled (no
    // background scaling, which the launcher writes beside textured).
    for (const int scaling : {script::kPixelZoom, script::kUnscaled}) {
        script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName, scaling);
        Game other;
        Check(CreateAndInitialize(plugin, other), "a driver in scaling mode %d initialises", scaling);
        PlayStages(other, scaling, kLlvmpipeStages);
        DestroyGame(plugin, other);
    }
    // The later drivers of this folder draw their images through pixel zoom: a textured
    // image would fault in llvmpipe here.
    script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, true, script::kArchiveName,
                            script::kPixelZoom);
    const std::string first = script::ReadFile(script::kStages[0].shot);
    Check(ShotIsCleared(first, script::kWindowWidth, script::kWindowHeight),
          "the first frame after the resize fills the window: every corner has the clear colour");
    CompareShots(reference, kLlvmpipeStages);
    if (all) {
        CheckWithoutWindowPos(plugin, reference);
        CheckSwapInterval(plugin);
        CheckSlotFaults(plugin);
    }
}

// The textured 2D stages, in a process whose Mesa rasterises with softpipe.
void RunTextured(const std::string& reference) {
    EnterRunFolder("run");
    const char* driver = std::getenv("GALLIUM_DRIVER");
    Check(driver && std::strcmp(driver, "softpipe") == 0, "GALLIUM_DRIVER is softpipe (%s)", driver ? driver : "unset");
    const Plugin plugin = LoadPlugin(PluginName());
    PlayEveryScaling(plugin, kSoftpipeStages);
    CompareShots(reference, kSoftpipeStages);
}

void RunFullscreen() {
    EnterRunFolder("run");
    Check(script::WriteGameFolder(640, 480, true, false, script::kArchiveName),
          "tess_ogl.cfg (640x480, full screen) and tess_ogl.tre written");
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    std::printf("display before: %lux%lu, %lu bits\n", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel);
    const Plugin plugin = LoadPlugin("tess_ogl.dll");
    Game game;
    Check(CreateAndInitialize(plugin, game), "Initialize with the game window returns true");
    mode = DEVMODEA{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    Check(mode.dmPelsWidth == 640 && mode.dmPelsHeight == 480 && GetSystemMetrics(SM_CXSCREEN) == 640 &&
              GetSystemMetrics(SM_CYSCREEN) == 480,
          "ChangeDisplaySettingsA set the mode %lux%lu (%lu bits); the screen is %dx%d", mode.dmPelsWidth,
          mode.dmPelsHeight, mode.dmBitsPerPel, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const Metrics m;
    const LONG style = GetWindowLongA(game.window, GWL_STYLE);
    Check((style & ~(WS_VISIBLE | WS_CLIPSIBLINGS)) == static_cast<LONG>(0x80080000) && IsWindowVisible(game.window),
          "full-screen style 0x%08lx: WS_POPUP | WS_SYSMENU, visible", static_cast<unsigned long>(style));
    Check((GetWindowLongA(game.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, "the window is topmost");
    RECT r{};
    GetWindowRect(game.window, &r);
    Check(r.left == -m.frameX && r.top == -(m.frameY + m.caption) && r.right == 640 + m.frameX &&
              r.bottom == 480 + m.frameY,
          "window rectangle (%ld, %ld)-(%ld, %ld): the frame and caption (%d, %d, %d) off the screen's edges", r.left,
          r.top, r.right, r.bottom, m.frameX, m.frameY, m.caption);
    {
        script::FrameScript frames(game.driver);
        Slot(game.driver, script::kSlotClearColour, uint32_t{script::kClearColour});
        frames.PlainFrame(0x07E0, "fullscreen.bmp");
    }
    const std::string shot = script::ReadFile("fullscreen.bmp");
    Check(shot.size() == 54 + 640 * 3 * 480 && ShotIsCleared(shot, 640, 480),
          "a frame fills the 640x480 screen (%zu bytes)", shot.size());
    // The second frame comes after the frame script has made its bitmaps, whose textures
    // once left texturing on under the rectangle's cached state: (0, 138, 0).
    const bool drawn = FrameDraws(game, 640, 480);
    const script::Pixel p = script::BmpPixel(script::ReadFile("draws.bmp"), 200, 150);
    Check(drawn, "a second full-screen frame draws its rectangle (%d, %d, %d): (0, 252, 0)", p.r, p.g, p.b);
    DestroyGame(plugin, game);
    ChangeDisplaySettingsA(nullptr, 0);
}

// ---- Message box ------------------------------------------------------------------------------

struct BoxWatch {
    HWND owner = nullptr;
    bool seen = false;
    bool visible = false;
    bool owned = false;
    char text[128] = {};
    bool pictured = false;
    bool closed = false;
};

// A 24-bit BMP of a window's pixels as the screen shows them.
bool PictureWindow(HWND window, const char* file) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    const bool copied = BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY) != FALSE;
    GdiFlush();
    const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    std::string out(54, '\0');
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x4D42, 2);
    put(2, static_cast<uint32_t>(54 + row * h), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    out.append(static_cast<const char*>(bits), row * h);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // A picture of one colour would be no picture of the box.
    bool varied = false;
    for (size_t i = 57; i < out.size() && !varied; ++i) varied = out[i] != out[54 + (i - 54) % 3];
    return copied && varied && script::WriteFile(file, out);
}

DWORD WINAPI WatchForBox(void* context) {
    auto* watch = static_cast<BoxWatch*>(context);
    HWND box = nullptr;
    for (int i = 0; i < 600 && !box; ++i) {
        box = FindWindowA("#32770", "Could not open TRE FILE");
        if (!box) Sleep(50);
    }
    if (!box) return 0;
    watch->seen = true;
    Sleep(500);  // for the box to be drawn on the screen
    watch->visible = IsWindowVisible(box) != FALSE;
    watch->owned = GetWindow(box, GW_OWNER) == watch->owner;
    GetDlgItemTextA(box, 0xFFFF, watch->text, sizeof watch->text);
    watch->pictured = PictureWindow(box, "messagebox.bmp");
    // The player presses Return on the box's OK button.
    SetForegroundWindow(box);
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof keys[0]);
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    watch->closed = !IsWindow(box);
    if (!watch->closed) PostMessageA(box, WM_COMMAND, IDOK, 0);  // so that the run can end
    return 0;
}

void RunMessageBox() {
    EnterRunFolder("run");
    Check(script::WriteGameFolder(script::kWindowWidth, script::kWindowHeight, false, false, "missing.tre"),
          "tess_ogl.cfg naming the archive missing.tre, which is not there");
    const Plugin plugin = LoadPlugin("tess_ogl.dll");
    Game game;
    game.window = MakeGameWindow();
    game.driver = plugin.create();
    BoxWatch watch;
    watch.owner = game.window;
    HANDLE watcher = CreateThread(nullptr, 0, WatchForBox, &watch, 0, nullptr);
    game.hostWindow.window = game.window;
    const bool initialized =
        Slot<bool>(game.driver, script::kSlotInitialize, static_cast<const HostWindow*>(&game.hostWindow), &game.format);
    WaitForSingleObject(watcher, 60000);
    CloseHandle(watcher);
    Pump();
    Check(watch.seen && watch.visible, "the message box \"Could not open TRE FILE\" appears on the screen");
    Check(std::strcmp(watch.text, "FATAL") == 0, "its text is \"%s\"", watch.text);
    Check(watch.owned, "it is owned by the game window");
    Check(watch.pictured, "a picture of it is in run\\messagebox.bmp");
    Check(watch.closed, "the Return key closes it");
    Check(initialized, "Initialize then returns true");
    Check(FrameDraws(game, script::kWindowWidth, script::kWindowHeight), "and the driver draws a frame");
    DestroyGame(plugin, game);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "frames";
    const std::string reference = argc > 2 ? argv[2] : "..";
#if defined(TESS_GAME_IMAGE)
    Check(imp_fn != nullptr, "the game's import of tessaral.dll is bound");
#endif
    if (mode == "frames") {
#if defined(TESS_GAME_IMAGE)
        RunFrames(reference, false);
#else
        RunFrames(reference, true);
#endif
    } else if (mode == "textured") {
        RunTextured(reference);
    } else if (mode == "fullscreen") {
        RunFullscreen();
    } else if (mode == "messagebox") {
        RunMessageBox();
    } else {
        Check(false, "known mode (frames, textured, fullscreen, messagebox): %s", mode.c_str());
    }
    Finish();
}
