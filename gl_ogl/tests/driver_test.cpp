// The driver object, its exports and its table as the host uses them.
#include <dlfcn.h>
#include <epoxy/gl.h>

#include <cstring>

#include "drawing_support.h"
#include "driver_harness.h"
#include "process_state.h"

namespace tess::ogl::testing {
namespace {

using DriverObjectTest = DriverTest;

// Slot 6 takes the clear colour as RGB565 and slot 12 begins a frame, which clears. Each channel
// comes back shifted to the top of its byte with the low bits zero, so red and blue reach 31 << 3
// = 248 and green reaches 63 << 2 = 252, never 255.
TEST_F(DriverObjectTest, SetClearColorClearsToExpandedRgb565) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    struct Case {
        uint32_t colour;
        Rgb expected;
    };
    // One case per channel plus white and black, so a swapped red and blue or a wrong shift fails
    // a single case.
    const Case cases[] = {{0xFFFF, {248, 252, 248}}, {0x001F, {0, 0, 248}}, {0xF800, {248, 0, 0}},
                          {0x07E0, {0, 252, 0}}, {0x0000, {0, 0, 0}}};
    for (const Case& c : cases) {
        Slot(6, c.colour);
        EXPECT_TRUE(Slot<bool>(12));
        Slot(13, 0u);
        // Two opposite corners and an inner point of the 64 x 48 window catch a clear that covers
        // only part of it.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 47}, std::pair{31, 20}}) {
            EXPECT_EQ(Pixel(x, y), c.expected) << "colour " << std::hex << c.colour;
        }
    }
    // Only alpha is checked against GL state; the colour was already checked through the read-back
    // pixels.
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);
}

}  // namespace
}  // namespace tess::ogl::testing

namespace tess::ogl::testing {
namespace {

// Passes when DestroyGl returns on a null driver without crashing.
TEST_F(DriverObjectTest, DestroyGlIgnoresNull) { DestroyGl(nullptr); }

TEST_F(DriverObjectTest, DriverInfoBeforeInitialize) {
    // Slot 1 is called on a driver that was never initialised, so it needs no settings, archive or
    // context.
    driver = CreateGl();
    ASSERT_NE(driver, nullptr);
    DriverInfo info{};
    EXPECT_EQ(Slot<DriverInfo*>(1, &info), &info) << "the caller's place comes back";
    EXPECT_STREQ(info.banner, "OpenGL Beta [VKR v0.4]");
    EXPECT_EQ(info.value4, 0);
    EXPECT_EQ(info.value8, 4);
    EXPECT_EQ(info.value12, 0);
}

// Slots 2, 15 answer true and 8, 10 answer 0; the others take their arguments and
// change nothing. Checked before and after start-up.
TEST_F(DriverObjectTest, ReservedSlotsReturnTheirValuesAndChangeNothing) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    driver = CreateGl();
    // Round 0 calls the reserved slots before Initialize (slot 4) and round 1 after it, so they
    // must behave the same with and without a context.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) initResult = Slot<bool>(4, static_cast<const HostWindow*>(&hostWindow), &displayFormat);
        // Snapshots of the render state and projection mode; the reserved slots must leave both as
        // they were.
        const int32_t renderBefore = Ogl().renderState, projectionBefore = Ogl().projectionMode;
        EXPECT_TRUE(Slot<bool>(2, 0x12345678u));
        EXPECT_TRUE(Slot<bool>(15));
        EXPECT_EQ(Slot<int32_t>(8, 7u), 0);
        EXPECT_EQ(Slot<int32_t>(10, 7u), 0);
        Slot(3);
        Slot(5, 1u);
        Slot(7, 1u);
        Slot(9, 1u);
        Slot(11, 1u);
        Slot(16, 1u, 2u);
        EXPECT_EQ(Ogl().renderState, renderBefore);
        EXPECT_EQ(Ogl().projectionMode, projectionBefore);
    }
    // The result of slot 4 is kept from round 1 and checked once both rounds have run.
    EXPECT_TRUE(initResult);
}

// Every slot by index with harmless arguments. Without a context this must make no
// GL call (the loader would abort the process on the first one).
void CallEverySlot(GlDriver* d) {
    const vkr::Vec3 p{1, 2, 3};
    const Host3x4 identity = kHostIdentity;
    const HostCamera camera = WholeScreenCamera();
    HostLight light{};
    light.type = 1;
    const HostLight* lights[] = {&light};
    DriverInfo info{};
    CallSlot<DriverInfo*>(d, 1, &info);
    CallSlot<bool>(d, 2, 0u);
    CallSlot<void>(d, 3);
    CallSlot<void>(d, 5, 0u);
    CallSlot<void>(d, 6, 0xFFFFu);
    CallSlot<void>(d, 7, 0u);
    CallSlot<int32_t>(d, 8, 0u);
    CallSlot<void>(d, 9, 0u);
    CallSlot<int32_t>(d, 10, 0u);
    CallSlot<void>(d, 11, 0u);
    EXPECT_TRUE(CallSlot<bool>(d, 12));
    // The same set-up order as a host frame: camera (31), lights (33), 3D view (36), then an
    // object transform (32) before the 3D drawing slots.
    CallSlot<void>(d, 31, static_cast<const HostCamera*>(&camera));
    CallSlot<void>(d, 33, static_cast<const HostLight* const*>(lights), int32_t{1});
    CallSlot<void>(d, 36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
    CallSlot<void>(d, 32, &identity);
    CallSlot<void>(d, 17, &p, 0xFFFFu);
    CallSlot<void>(d, 18, int32_t{1}, int32_t{1}, 0xFFFFu);
    CallSlot<void>(d, 19, int32_t{0}, int32_t{0}, 0xFFFFu);
    CallSlot<void>(d, 20, &p, &p, 0xFFFFu);
    CallSlot<void>(d, 21, int32_t{0}, int32_t{0}, int32_t{10}, int32_t{10}, 0xFFFFu);
    CallSlot<void>(d, 22, int32_t{0}, int32_t{0}, int32_t{10}, int32_t{10}, 0xFFFFu, true);
    CallSlot<void>(d, 23, int32_t{5}, int32_t{5}, int32_t{3}, 0xFFFFu, false);
    // Null bitmaps, images, materials and polygon arrays with zero counts; each of these slots
    // must accept them.
    CallSlot<void>(d, 24, static_cast<Bitmap*>(nullptr), int32_t{0}, int32_t{0});
    CallSlot<void>(d, 27, static_cast<Bitmap*>(nullptr));
    CallSlot<void>(d, 28, static_cast<const HostImage16*>(nullptr));
    CallSlot<void>(d, 30, static_cast<Material*>(nullptr));
    CallSlot<bool>(d, 34, &p, static_cast<const void*>(nullptr), &p, static_cast<const void*>(nullptr));
    CallSlot<void>(d, 35);
    CallSlot<void>(d, 38, static_cast<const HostPolygon*>(nullptr), int32_t{0});
    CallSlot<void>(d, 39, static_cast<const HostScreenPolygon*>(nullptr), int32_t{0});
    EXPECT_TRUE(CallSlot<bool>(d, 40, 0u, static_cast<const void*>(nullptr)));
    CallSlot<void>(d, 37);
    // The screenshot is asked for before the frame ends at slot 13, so on a live driver the end of
    // that frame writes shot.bmp.
    CallSlot<void>(d, 14, "shot.bmp");
    CallSlot<void>(d, 13, 0u);
    EXPECT_TRUE(CallSlot<bool>(d, 15));
    CallSlot<void>(d, 16, 0u, 0u);
}

TEST_F(DriverObjectTest, EverySlotByIndexWithoutContextMakesNoGlCall) {
    driver = CreateGl();
    CallEverySlot(driver);
    EXPECT_FALSE(Ogl().GlReady());
    // No context, so no read-back: the request was dropped without a file.
    EXPECT_FALSE(std::filesystem::exists("shot.bmp"));
    // screenshotName stays empty, so the request is not kept for a later frame either.
    EXPECT_FALSE(Ogl().screenshotName.has_value());
}

TEST_F(DriverObjectTest, EverySlotByIndexOnALiveDriver) {
    WriteSettings(LauncherSettings(64, 48));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    CallEverySlot(driver);
    // A GL error raised by any slot stays recorded until it is read, so this one check covers the
    // whole sequence.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(std::filesystem::exists("shot.bmp"));
}

// Slot 0 with flag 0 runs the destructor and returns the object's address. The storage is freed
// here with operator delete, so the slot must not free it as well, or it would be freed twice.
TEST_F(DriverObjectTest, SlotZeroWithoutFreeFlagDestroysButKeepsTheStorage) {
    void* storage = ::operator new(sizeof(OglDriver));
    GlDriver* d = new (storage) OglDriver;
    EXPECT_EQ(CallSlot<void*>(d, 0, 0u), storage);
    ::operator delete(storage);
}

// Destroying a driver whose context is not current releases its GL objects under
// its own context and then gives the current one back.
TEST_F(DriverObjectTest, DestroyingAnIdleDriverKeepsTheCurrentOne) {
    WriteSettings(LauncherSettings(32, 24));
    WriteEmptyArchive("tess_ogl.tre");
    CreateAndInitialize();
    // first keeps the original driver, because driver now takes the second one, which Destroy()
    // tears down at the end.
    GlDriver* first = driver;
    platform::PlatformWindow secondWindow;
    HostWindow secondHost{};
    secondHost.window = &secondWindow;
    driver = CreateGl();
    // Once the second driver is initialised on its own window, the first must report GlReady
    // false.
    initResult = Slot<bool>(4, static_cast<const HostWindow*>(&secondHost), &displayFormat);
    ASSERT_TRUE(Ogl().GlReady());
    EXPECT_FALSE(static_cast<OglDriver*>(first)->GlReady());
    DestroyGl(first);
    // After the first is destroyed, the second must still be ready, and a red clear must still
    // reach the read-back pixel.
    ASSERT_TRUE(Ogl().GlReady());
    Slot(6, 0xF800u);
    Slot<bool>(12);
    EXPECT_EQ(Pixel(5, 5), (Rgb{248, 0, 0}));
    Destroy();
}

TEST_F(DriverObjectTest, TheSharedLibraryExportsThePlainFunctions) {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's text.
    // RTLD_LOCAL keeps the library's symbols reachable only through this handle.
    void* library = dlopen(TESS_OGL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = GlDriver* (*)();
    using DestroyFn = void (*)(GlDriver*);
    using Init = void (*)();
    auto create = reinterpret_cast<Create>(dlsym(library, "CreateGl"));
    auto destroy = reinterpret_cast<DestroyFn>(dlsym(library, "DestroyGl"));
    auto init = reinterpret_cast<Init>(dlsym(library, "InitGl"));
    ASSERT_TRUE(create && destroy && init);
    // A symbol of the driver's own class must not resolve, so only the plain functions are
    // visible.
    EXPECT_EQ(dlsym(library, "_ZN4tess3ogl9OglDriverC1Ev"), nullptr) << "only the exports are visible";
    // InitGl runs before the first CreateGl here, and the slot call goes through the table of the
    // library's own object.
    init();
    GlDriver* d = create();
    ASSERT_NE(d, nullptr);
    DriverInfo info{};
    EXPECT_STREQ(CallSlot<DriverInfo*>(d, 1, &info)->banner, "OpenGL Beta [VKR v0.4]");
    destroy(d);
    destroy(nullptr);
    dlclose(library);
}

}  // namespace
}  // namespace tess::ogl::testing
