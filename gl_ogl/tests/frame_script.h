// The frames a host plays through the plug-in's table, shared by every host stand-in
// that drives the plug-in by slot index: the Linux reference program and the Windows
// stand-ins under Wine play the very same calls, so their screenshots can be compared
// byte for byte. Header only, without the test framework: it is compiled into
// programs of both systems.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl_driver.h"
#include "host_objects.h"
#include "host_records.h"
#include "polygons.h"
#include "primitives.h"
#include "textures.h"
#include "vkr/tre_archive.h"

namespace tess::ogl::script {

// Slot numbers of the host's table.
inline constexpr int kSlotDriverInfo = 1;
// kSlotInitialize and kSlotDriverInfo are not called by FrameScript itself.
inline constexpr int kSlotInitialize = 4;
inline constexpr int kSlotClearColour = 6;
inline constexpr int kSlotBeginFrame = 12;
inline constexpr int kSlotEndFrame = 13;
inline constexpr int kSlotScreenshot = 14;
// 17, 19 and 20 are only called here inside a 3D view, after PushArrays (34); 19 takes two indices
// into the pushed position array.
inline constexpr int kSlotAddPoint3D = 17;
inline constexpr int kSlotDrawPixel = 18;
inline constexpr int kSlotIndexedLine3D = 19;
inline constexpr int kSlotLine3D = 20;
inline constexpr int kSlotDrawLine = 21;
inline constexpr int kSlotDrawRect = 22;
inline constexpr int kSlotDrawCircle = 23;
inline constexpr int kSlotDrawBitmap = 24;
inline constexpr int kSlotCreateBitmap16 = 25;
inline constexpr int kSlotCreateBitmap8 = 26;
inline constexpr int kSlotDeleteBitmap = 27;
inline constexpr int kSlotDrawImage16 = 28;
inline constexpr int kSlotCreateMaterial = 29;
inline constexpr int kSlotDeleteMaterial = 30;
inline constexpr int kSlotBeginScene = 31;
inline constexpr int kSlotObjectTransform = 32;
inline constexpr int kSlotSetLights = 33;
inline constexpr int kSlotPushArrays = 34;
inline constexpr int kSlotPopArrays = 35;
inline constexpr int kSlotBeginView3D = 36;
inline constexpr int kSlotEndView3D = 37;
inline constexpr int kSlotDrawPolygons = 38;
inline constexpr int kSlotScreenPolygons = 39;
// ApplyEffect takes an effect kind and a pointer to that kind's record, and answers a bool.
inline constexpr int kSlotApplyEffect = 40;

// Calls slot `slot` through the object's table in the host's convention (thiscall on
// 32-bit x86: the object in ECX, the arguments on the stack).
template <typename R, typename... Args>
R CallSlot(void* driver, int slot, Args... args) {
    using Fn = R(TESS_SLOT_CALL*)(void*, Args...);
    // The object's first word is its table. The entry is cast to a function of exactly the
    // argument types given, so callers spell out each argument's type (int32_t{}, static_cast) to
    // match the slot.
    void** table = *static_cast<void***>(driver);
    return reinterpret_cast<Fn>(table[slot])(driver, args...);
}

// The window the scripts ask for and the star-box archive they read.
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr const char* kArchiveName = "tess_ogl.tre";
inline constexpr uint16_t kClearColour = 0x0008;

// The driver's scaling modes of the 2D art, as the settings choose them: textured (the
// launcher's choice with background scaling), pixel zoom (fast scaling) and unscaled
// (no background scaling, the launcher's other choice).
enum Scaling : int { kTextured = 0, kPixelZoom = 1, kUnscaled = 2 };
// Lists the three modes in value order; each mode has its own stages in kStages.
inline constexpr std::array<int, 3> kScalings{kTextured, kPixelZoom, kUnscaled};

// One "name value" line per setting, ended by CR LF, with flags quoted. scaling picks two flags:
// kTextured gives fastScaling FALSE and scaleBackground TRUE, kPixelZoom gives TRUE and TRUE, and
// kUnscaled gives FALSE and FALSE.
inline std::string Settings(int width, int height, bool fullscreen, bool starbox, const std::string& archive,
                            int scaling = kTextured) {
    const auto flag = [](bool v) { return v ? "\"TRUE\"" : "\"FALSE\""; };
    std::string s;
    s += "width " + std::to_string(width) + "\r\n";
    s += "height " + std::to_string(height) + "\r\n";
    s += std::string("fullscreen ") + flag(fullscreen) + "\r\n";
    s += std::string("fastScaling ") + flag(scaling == kPixelZoom) + "\r\n";
    s += std::string("scaleBackground ") + flag(scaling != kUnscaled) + "\r\n";
    s += "maxAnisotropy 4\r\n";
    s += "FSAASamples 0\r\n";
    s += std::string("starbox ") + flag(starbox) + "\r\n";
    s += "treFileName \"" + archive + "\"\r\n";
    return s;
}

// A 24-bit uncompressed TGA of size x size: a grid of the base colour with bright lines.
inline std::string FaceTga(int size, uint8_t r, uint8_t g, uint8_t b) {
    // An 18-byte TGA header: image type 2 (uncompressed true colour), width and height as
    // little-endian 16-bit values in bytes 12 to 15, and 24 bits per pixel in byte 16; the other
    // bytes stay zero.
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = static_cast<char>(size & 0xFF);
    s[13] = static_cast<char>(size >> 8);
    s[14] = static_cast<char>(size & 0xFF);
    s[15] = static_cast<char>(size >> 8);
    s[16] = 24;
    // Pixels are written blue, green, red, row after row. Every eighth row and column is a line,
    // so a 32-pixel face has lines at 0, 8, 16 and 24. The size fits the header only up to 65535.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool line = x % 8 == 0 || y % 8 == 0;
            s += static_cast<char>(line ? 255 : b);
            s += static_cast<char>(line ? 255 : g);
            s += static_cast<char>(line ? 200 : r);
        }
    return s;
}

// The plug-in's archive with the three star-box faces.
inline std::string StarboxArchive() {
    const std::array<std::pair<const char*, std::string>, 3> members{{
        {"nebulas\\stars\\sides.tga", FaceTga(32, 20, 30, 110)},
        {"nebulas\\stars\\top.tga", FaceTga(32, 110, 20, 30)},
        {"nebulas\\stars\\bottom.tga", FaceTga(32, 20, 110, 30)},
    }};
    // The header's first four bytes hold the member count in host byte order. The entries follow,
    // then each member's data in the same order.
    std::string out(vkr::kTreHeaderSize, '\0');
    const uint32_t count = static_cast<uint32_t>(members.size());
    std::memcpy(out.data(), &count, 4);
    // Offsets count from the start of the file. The first member's data begins after the header
    // and three entries, and each later one starts 3090 bytes further on (18 header bytes plus 32
    // x 32 x 3).
    uint32_t offset = static_cast<uint32_t>(vkr::kTreHeaderSize + members.size() * vkr::kTreEntrySize);
    std::string data;
    for (const auto& [name, bytes] : members) {
        vkr::TreEntry entry;
        entry.dataSize = static_cast<uint32_t>(bytes.size());
        entry.dataOffset = offset;
        std::strncpy(entry.name, name, vkr::kTreNameSize - 1);
        // Each entry is appended whole, so the offsets above hold only while sizeof(TreEntry)
        // equals kTreEntrySize.
        out.append(reinterpret_cast<const char*>(&entry), sizeof entry);
        offset += entry.dataSize;
        data += bytes;
    }
    return out + data;
}

// Opens the file in binary mode. Returns false when the file cannot be opened, when the write is
// short or when the close fails; the file is closed in both of the last two cases.
inline bool WriteFile(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty string, which Compare treats as missing. The file is
// read in 64 KiB chunks until fread returns 0.
inline std::string ReadFile(const std::string& name) {
    std::string bytes;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// The game folder of the frame runs: the settings file and the plug-in's archive.
inline bool WriteGameFolder(int width, int height, bool fullscreen, bool starbox, const std::string& archive,
                            int scaling = kTextured) {
    // The settings go to tess_ogl.cfg and the archive always to kArchiveName, whatever name
    // archive gives in the settings. The archive is not written when the settings fail.
    return WriteFile("tess_ogl.cfg", Settings(width, height, fullscreen, starbox, archive, scaling)) &&
           WriteFile(kArchiveName, StarboxArchive());
}

using testing::HostHolder;
using testing::HostObject;

struct Stage {
    const char* shot;
    const char* what;
    int draw;           // the drawing of kStages[draw]
    int scaling;        // the driver that plays it: one for each scaling mode
};

// The first seven are played by one driver in order (the star box's faces load after its
// first frame); the 2D stages once more by a driver in each of the other scaling modes.
inline constexpr std::array<Stage, 11> kStages{{
    {"shot_1_primitives.bmp", "2D rectangles, outlines, lines, circles and pixels", 0, kTextured},
    {"shot_2_images.bmp", "a full-screen 16-bit image and a magnified one", 1, kTextured},
    {"shot_3_bitmaps.bmp", "8- and 16-bit bitmaps, drawn directly and composited", 2, kTextured},
    {"shot_4_polygons.bmp", "materials on opaque, unlit and translucent polygons, 3D points and lines", 3, kTextured},
    {"shot_5_lights.bmp", "a lit grid under ambient, directional and point lights", 4, kTextured},
    {"shot_6_starbox.bmp", "the textured star box around a turned camera", 5, kTextured},
    {"shot_7_effects.bmp", "screen polygons, a sprite, fog, tint and a blended rectangle", 6, kTextured},
    {"shot_8_images_zoomed.bmp", "the images of frame 2 through pixel zoom", 1, kPixelZoom},
    {"shot_9_bitmaps_zoomed.bmp", "the bitmaps of frame 3 through pixel zoom", 2, kPixelZoom},
    {"shot_10_images_unscaled.bmp", "the images of frame 2 without background scaling", 1, kUnscaled},
    {"shot_11_bitmaps_unscaled.bmp", "the bitmaps of frame 3 without background scaling (pixels at zoom 1, -1)", 2,
     kUnscaled},
}};

// The host's objects of the script (bitmaps, materials) are made through the slots once the
// driver is initialised and handed back when the script ends, as the host does.
class FrameScript {
public:
    // The full image is a 640 x 480 gradient in RGB565: red from x (0 to 31), green from y (0 to
    // 63) and blue from (x + y) / 40 mod 32. At x 639, y 479 that is red 31, green 63, blue 27.
    explicit FrameScript(void* driver) : driver_(driver) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                fullPixels_.push_back(static_cast<uint16_t>(((x * 31 / 639) << 11) | ((y * 63 / 479) << 5) |
                                                            ((x + y) / 40 % 32)));
        // The magnified image holds 80 x 50 32-bit values, with i * 11 in the low 16 bits.
        for (int i = 0; i < 80 * 50; ++i) magnifiedPixels_.push_back(0xABCD0000u | static_cast<uint16_t>(i * 11));

        // The stream is a temporary that ends with this statement, so the slot must read it within
        // the call.
        small8_ = Slot<Bitmap*>(kSlotCreateBitmap8, int32_t{48}, int32_t{24}, Stream8(48, 24).data(), 0u,
                                static_cast<const HostPalette*>(&palette_));
        const std::vector<uint16_t> wide = Stream16(600, 40);
        wide16_ = Slot<Bitmap*>(kSlotCreateBitmap16, int32_t{600}, int32_t{40}, wide.data(), 0u,
                                static_cast<const HostPalette*>(&palette_));

        // An 8 x 8 texture whose indices run from 1 to 3, never 0. Index i takes 1 + (i / 8 + i) %
        // 3, so i = 9 gives 1 + 10 % 3 = 2.
        texture_.red = 200;
        texture_.green = 180;
        texture_.blue = 160;
        texture_.width = 8;
        texture_.height = 8;
        for (int i = 0; i < 64; ++i) indices_[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (i / 8 + i) % 3);
        texture_.indices = indices_.data();
        texture_.palette = &palette_;
        material_ = Slot<Material*>(kSlotCreateMaterial, static_cast<const HostTexture*>(&texture_));
        // The object carries the material into every polygon, screen polygon and sprite of the
        // script.
        object_.holder.material = material_;
    }
    // The objects go back through the slots, so a FrameScript must be destroyed while its driver
    // is still alive.
    ~FrameScript() {
        Slot(kSlotDeleteBitmap, small8_);
        Slot(kSlotDeleteBitmap, wide16_);
        Slot(kSlotDeleteMaterial, material_);
    }
    // Copying is deleted because two copies would each hand the same bitmaps and material back.
    FrameScript(const FrameScript&) = delete;
    FrameScript& operator=(const FrameScript&) = delete;

    // One frame of stage i with its screenshot under the stage's name.
    void Play(size_t i) {
        // The screenshot is asked for inside the frame, before EndFrame. A draw number without a
        // case leaves the frame empty.
        Slot<bool>(kSlotBeginFrame);
        switch (kStages[i].draw) {
            case 0: Primitives(); break;
            case 1: Images(); break;
            case 2: Bitmaps(); break;
            case 3: Polygons(); break;
            case 4: Lights(); break;
            case 5: Starbox(); break;
            case 6: Effects(); break;
            default: break;
        }
        Slot(kSlotScreenshot, kStages[i].shot);
        Slot(kSlotEndFrame, 0u);
    }

    // The stages of one driver: those of its scaling mode.
    void PlayAll(int scaling = kTextured) {
        // The clear colour is set once for all of this driver's stages. kTextured plays stages 0
        // to 6 in order, kPixelZoom plays 7 and 8, and kUnscaled plays 9 and 10.
        Slot(kSlotClearColour, uint32_t{kClearColour});
        for (size_t i = 0; i < kStages.size(); ++i)
            if (kStages[i].scaling == scaling) Play(i);
    }

    // A frame with one filled rectangle and nothing else; a shot when named.
    void PlainFrame(uint32_t colour, const char* shot = nullptr) {
        Slot<bool>(kSlotBeginFrame);
        Slot(kSlotDrawRect, int32_t{100}, int32_t{100}, int32_t{300}, int32_t{200}, colour, true);
        if (shot) Slot(kSlotScreenshot, shot);
        Slot(kSlotEndFrame, 0u);
    }

private:
    template <typename R = void, typename... Args>
    R Slot(int slot, Args... args) {
        return CallSlot<R>(driver_, slot, args...);
    }

    // Run-length streams of the host: {1, n, palette index} runs, one row after another.
    static std::vector<uint8_t> Stream8(int w, int h) {
        std::vector<uint8_t> s;
        for (int r = 0; r < h; ++r) {
            // Two runs per row: the left half in index 1 + r % 3 and the right half in index 0. w
            // = 48 gives {1, 24, c} and {1, 24, 0}, and an odd w = 5 splits into 2 and 3. Each
            // length is one byte, so w stays within 510.
            s.insert(s.end(), {1, static_cast<uint8_t>(w / 2), static_cast<uint8_t>(1 + r % 3)});
            s.insert(s.end(), {1, static_cast<uint8_t>(w - w / 2), 0});
        }
        return s;
    }
    static std::vector<uint16_t> Stream16(int w, int h) {
        std::vector<uint16_t> s;
        // Runs of at most 100, with indices from 1 to 15 and never 0; the index moves on by one
        // per run and per ten rows. w = 600 gives six runs, with indices 1 to 6 in rows 0 to 9 and
        // 2 to 7 in rows 10 to 19.
        for (int r = 0; r < h; ++r)
            for (int left = w, k = 0; left > 0; left -= 100, ++k)
                s.insert(s.end(), {1, static_cast<uint16_t>(left > 100 ? 100 : left),
                                   static_cast<uint16_t>(1 + (k + r / 10) % (kPaletteEntries - 1))});
        return s;
    }

    // Identity axes with the light's place in the translation column, constant attenuation 1 and
    // linear attenuation 0.05.
    static HostLight Light(int32_t type, float x, float y, float z, float r, float g, float b, float range) {
        HostLight l{};
        l.axes.q[0] = l.axes.q[5] = l.axes.q[10] = 1;
        l.axes.q[3] = x;
        l.axes.q[7] = y;
        l.axes.q[11] = z;
        l.type = type;
        l.colour[0] = r;
        l.colour[1] = g;
        l.colour[2] = b;
        l.colour[3] = 1;
        l.range = range;
        l.constantAttenuation = 1;
        l.linearAttenuation = 0.05f;
        return l;
    }

    // A camera at the origin, turned by turn radians about the vertical axis; turn 0 gives
    // identity axes. sy is 640 / 480, about 1.333, while sx stays 1.
    HostCamera Camera(float turn) const {
        HostCamera c{};
        const float cs = std::cos(turn), sn = std::sin(turn);
        const float axes[12] = {cs, 0, sn, 0, 0, 1, 0, 0, -sn, 0, cs, 0};
        std::memcpy(c.axes.q, axes, sizeof axes);
        c.x1 = 640;
        c.y1 = 480;
        c.nearClip = 1;
        c.farClip = 1000;
        c.sx = 1;
        c.sy = 640.0f / 480.0f;
        return c;
    }

    void Primitives() {
        // Three filled rectangles side by side, then an outline across the lower part with both of
        // its diagonals drawn over it.
        const int32_t rects[3][5] = {{40, 40, 200, 160, 0xF800}, {240, 40, 400, 160, 0x07E0}, {440, 40, 600, 160, 0x001F}};
        for (const auto& r : rects) Slot(kSlotDrawRect, r[0], r[1], r[2], r[3], static_cast<uint32_t>(r[4]), true);
        Slot(kSlotDrawRect, int32_t{40}, int32_t{200}, int32_t{600}, int32_t{440}, uint32_t{0xFFE0}, false);
        Slot(kSlotDrawLine, int32_t{40}, int32_t{200}, int32_t{600}, int32_t{440}, uint32_t{0xFFFF});
        Slot(kSlotDrawLine, int32_t{600}, int32_t{200}, int32_t{40}, int32_t{440}, uint32_t{0x07FF});
        Slot(kSlotDrawCircle, int32_t{320}, int32_t{320}, int32_t{80}, uint32_t{0xF81F}, true);
        Slot(kSlotDrawCircle, int32_t{320}, int32_t{320}, int32_t{100}, uint32_t{0xFFFF}, false);
        // Twenty pixels along y 460, 30 apart, from x 20 to 590.
        for (int32_t k = 0; k < 20; ++k) Slot(kSlotDrawPixel, 20 + 30 * k, int32_t{460}, uint32_t{0xFFFF});
    }

    void Images() {
        HostImage16 full{};
        full.width = 640;
        full.height = 480;
        full.pixels = fullPixels_.data();
        full.x = full.y = 1;
        Slot(kSlotDrawImage16, static_cast<const HostImage16*>(&full));
        HostImage16 magnified{};
        magnified.width = 80;
        magnified.height = 50;
        magnified.pixels = magnifiedPixels_.data();
        magnified.flags = 0x40;
        magnified.x = magnified.y = 30;
        Slot(kSlotDrawImage16, static_cast<const HostImage16*>(&magnified));
    }

    void Bitmaps() {
        Slot(kSlotDrawBitmap, small8_, int32_t{20}, int32_t{20});
        Slot(kSlotDrawBitmap, small8_, int32_t{600}, int32_t{450});  // past the edge
        Slot(kSlotDrawBitmap, wide16_, int32_t{20}, int32_t{300});
        // Drawn after the wide bitmap and over its rows 300 to 339, so the order of the two draws
        // shows in the shot.
        Slot(kSlotDrawBitmap, small8_, int32_t{300}, int32_t{310});
    }

    void Scene(const HostCamera& camera, const std::vector<const HostLight*>& lights) {
        // The order every 3D stage uses: camera, then lights, then the 3D view over 640 x 480.
        Slot(kSlotBeginScene, &camera);
        Slot(kSlotSetLights, static_cast<const HostLight* const*>(lights.data()), static_cast<int32_t>(lights.size()));
        Slot(kSlotBeginView3D, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
    }

    void Polygons() {
        const HostCamera camera = Camera(0.2f);
        const HostLight ambient = Light(kLightAmbient, 0, 0, 0, 0.3f, 0.3f, 0.3f, 0);
        const HostLight point = Light(2, 0, 2, 6, 1, 0.9f, 0.8f, 100);
        Scene(camera, {&ambient, &point});
        const vkr::Vec3 positions[4] = {{-2, -2, 10}, {2, -2, 10}, {2, 2, 10}, {-2, 2, 10}};
        const vkr::Vec3 normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        HostVertexRef refs[4];
        // Vertex 0 maps to u, v 0, 0, vertex 1 to 1, 0, vertex 2 to 1, 1 and vertex 3 to 0, 1, so
        // the texture covers each quad once.
        for (int i = 0; i < 4; ++i) refs[i] = HostVertexRef{i, i, static_cast<float>(i == 1 || i == 2), static_cast<float>(i >= 2), {}};
        Slot<bool>(kSlotPushArrays, static_cast<const vkr::Vec3*>(positions), static_cast<const void*>(nullptr),
                   static_cast<const vkr::Vec3*>(normals), static_cast<const void*>(nullptr));
        const uint32_t kinds[3] = {0u, kPolygonUnlit | kPolygonFlat, kPolygonTranslucent};
        for (int o = 0; o < 3; ++o) {
            Host3x4 at{};
            at.q[0] = at.q[5] = at.q[10] = 1;
            // Objects at x -3.5, 0 and 3.5, the middle one raised by 1, each with its own polygon
            // kind.
            at.q[3] = static_cast<float>(o - 1) * 3.5f;
            at.q[7] = static_cast<float>(o % 2);
            Slot(kSlotObjectTransform, static_cast<const Host3x4*>(&at));
            HostPolygon p{};
            p.object = &object_;
            p.vertices = refs;
            p.count = 4;
            p.flags = kinds[o];
            p.alpha = kinds[o] & kPolygonTranslucent ? 100 : 0;
            Slot(kSlotDrawPolygons, static_cast<const HostPolygon*>(&p), int32_t{1});
            const vkr::Vec3 dot{0, 0, 8}, a{-1, -1.5f, 9}, b{1, -1.5f, 9};
            Slot(kSlotAddPoint3D, &dot, uint32_t{0xFFFF});
            Slot(kSlotLine3D, &a, &b, uint32_t{0xF800});
            Slot(kSlotIndexedLine3D, int32_t{0}, int32_t{2}, uint32_t{0x07E0});
        }
        // The arrays stay pushed for all three objects and are popped once, before the view ends.
        Slot(kSlotPopArrays);
        Slot(kSlotEndView3D);
    }

    void Lights() {
        const HostCamera camera = Camera(0.0f);
        const HostLight ambient = Light(kLightAmbient, 0, 0, 0, 0.1f, 0.1f, 0.15f, 0);
        HostLight sun = Light(kLightDirectional, 0, 0, 0, 0.4f, 0.4f, 0.3f, 0);
        sun.axes.q[2] = 0.3f;  // forward axis tilted
        const HostLight red = Light(2, -3, 0, 8, 1, 0.2f, 0.2f, 50);
        const HostLight blue = Light(3, 3, 0, 8, 0.2f, 0.3f, 1, 50);
        const HostLight distant = Light(5, 0, 0, 400, 1, 1, 1, 5);  // out of reach
        Scene(camera, {&ambient, &sun, &red, &blue, &distant});
        // A grid of 6 x 4 quads facing the camera.
        std::vector<vkr::Vec3> positions, normals;
        // 7 x 5 vertices at depth 12, 1.5 apart: x runs from -4.5 to 4.5 and y from -3 to 3.
        for (int y = 0; y <= 4; ++y)
            for (int x = 0; x <= 6; ++x) {
                positions.push_back({static_cast<float>(x - 3) * 1.5f, static_cast<float>(y - 2) * 1.5f, 12});
                normals.push_back({0, 0, -1});
            }
        Slot<bool>(kSlotPushArrays, static_cast<const vkr::Vec3*>(positions.data()), static_cast<const void*>(nullptr),
                   static_cast<const vkr::Vec3*>(normals.data()), static_cast<const void*>(nullptr));
        std::vector<std::array<HostVertexRef, 4>> quads;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // Vertex i is at row y, column x of the 7-wide grid, and its quad takes i, i + 1,
                // i + 8 and i + 7. So x = 0, y = 0 gives 0, 1, 8, 7, and the last quad reaches
                // vertex 34, the last of the grid.
                const int i = y * 7 + x;
                quads.push_back({HostVertexRef{i, i, 0, 0, {}}, HostVertexRef{i + 1, i + 1, 1, 0, {}},
                                 HostVertexRef{i + 8, i + 8, 1, 1, {}}, HostVertexRef{i + 7, i + 7, 0, 1, {}}});
            }
        std::vector<HostPolygon> polygons;
        // quads is complete before these pointers into it are taken, so they stay valid while
        // polygons is drawn.
        for (const auto& q : quads) {
            HostPolygon p{};
            p.object = &object_;
            p.vertices = q.data();
            p.count = 4;
            polygons.push_back(p);
        }
        Host3x4 at{};
        at.q[0] = at.q[5] = at.q[10] = 1;
        Slot(kSlotObjectTransform, static_cast<const Host3x4*>(&at));
        Slot(kSlotDrawPolygons, static_cast<const HostPolygon*>(polygons.data()), static_cast<int32_t>(polygons.size()));
        Slot(kSlotPopArrays);
        Slot(kSlotEndView3D);
    }

    void Starbox() {
        const HostCamera camera = Camera(0.6f);
        Scene(camera, {});
        Slot(kSlotDrawPixel, int32_t{320}, int32_t{240}, uint32_t{0xFFFF});  // the host's stars ask for the sky
        Host3x4 at{};
        at.q[0] = at.q[5] = at.q[10] = 1;
        Slot(kSlotObjectTransform, static_cast<const Host3x4*>(&at));
        Slot(kSlotEndView3D);
        // Drawn after the 3D view has ended, so this rectangle goes through the 2D path over the
        // 3D result.
        Slot(kSlotDrawRect, int32_t{280}, int32_t{420}, int32_t{360}, int32_t{450}, uint32_t{0x07E0}, true);
    }

    void Effects() {
        HostScreenVertex v[4]{};
        const float corners[4][2] = {{100, 100}, {300, 120}, {280, 300}, {120, 280}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
            // The same u, v per corner as the polygons' quads, on an uneven quadrilateral.
            v[i].u = static_cast<float>(i == 1 || i == 2);
            v[i].v = static_cast<float>(i >= 2);
        }
        HostScreenPolygon polygon{};
        polygon.object = &object_;
        polygon.vertices = v;
        polygon.count = 4;
        Slot(kSlotScreenPolygons, static_cast<const HostScreenPolygon*>(&polygon), int32_t{1});
        const SpriteEffect sprite{480, 200, 40, 0, 0, {&object_, nullptr, nullptr, nullptr}};
        const TintEffect tint{0, 0, 1};
        const FilledRectEffect rect{380, 300, 600, 420, 0x7FFFFFFF, 0, 0, 0x3FFFFFFF};
        Slot<bool>(kSlotApplyEffect, kEffectSprite, static_cast<const void*>(&sprite));
        Slot<bool>(kSlotApplyEffect, kEffectTint, static_cast<const void*>(&tint));
        Slot<bool>(kSlotApplyEffect, kEffectFilledRect, static_cast<const void*>(&rect));
    }

    void* driver_;
    static constexpr int kPaletteEntries = 16;
    std::array<uint8_t, 3 * kPaletteEntries> paletteEntries_{0,   0,   0,   255, 80,  40,  40,  200, 90,  60,  90,  255,
                                                             250, 250, 250, 200, 30,  30,  30,  200, 30,  30,  30,  200,
                                                             220, 220, 0,   0,   220, 220, 220, 0,   220, 128, 128, 128,
                                                             64,  32,  16,  16,  64,  32,  32,  16,  64,  255, 128, 0};
    // palette_ points into paletteEntries_, which is declared before it and so is initialised
    // first; it holds 16 entries of 3 bytes each.
    HostPalette palette_{{}, paletteEntries_.data()};
    HostTexture texture_{};
    std::array<uint8_t, 64> indices_{};
    std::vector<uint16_t> fullPixels_;
    std::vector<uint32_t> magnifiedPixels_;
    Bitmap* small8_ = nullptr;
    Bitmap* wide16_ = nullptr;
    Material* material_ = nullptr;
    // Starts with no material; the constructor sets it once the material exists.
    HostObject object_{nullptr};
};

// Byte-for-byte comparison of two files; the count of differing bytes and the largest
// difference of one byte, or -1 for both when the sizes differ or a file is missing.
struct Difference {
    long bytes = 0;
    int largest = 0;
    long firstAt = -1;
};
inline Difference Compare(const std::string& a, const std::string& b) {
    Difference d;
    // An empty a counts as missing, and so does any size mismatch. Two equal files give {0, 0,
    // -1}.
    if (a.empty() || a.size() != b.size()) return {-1, -1, -1};
    for (size_t i = 0; i < a.size(); ++i) {
        const int delta = std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]));
        if (delta == 0) continue;
        if (d.firstAt < 0) d.firstAt = static_cast<long>(i);
        ++d.bytes;
        // For example, a = {10, 20, 30} and b = {10, 25, 28} give 2 bytes, largest 5, first at 1.
        if (delta > d.largest) d.largest = delta;
    }
    return d;
}

// A pixel of a 24-bit bottom-up BMP as the driver writes them, counted from the top-left
// corner; {-1, -1, -1} outside the picture.
struct Pixel {
    int r = -1, g = -1, b = -1;
};
inline Pixel BmpPixel(const std::string& bmp, int x, int y) {
    // 54 bytes are the 14-byte file header and the 40-byte information header. Width and height
    // are read from offsets 18 and 22 in host byte order.
    if (bmp.size() < 54) return {};
    int32_t w = 0, h = 0;
    std::memcpy(&w, bmp.data() + 18, 4);
    std::memcpy(&h, bmp.data() + 22, 4);
    if (x < 0 || y < 0 || x >= w || y >= h) return {};
    // Rows are padded to a multiple of 4 bytes: width 5 takes 15 bytes padded to 16, and width
    // 1280 takes exactly 3840. Row y from the top is row h - 1 - y in the file, which is stored
    // bottom-up.
    const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    const size_t at = 54 + row * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x) * 3;
    // Guards against a file shorter than its header says; each pixel's bytes are blue, green, red.
    if (at + 3 > bmp.size()) return {};
    return {static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]), static_cast<uint8_t>(bmp[at])};
}

}  // namespace tess::ogl::script
