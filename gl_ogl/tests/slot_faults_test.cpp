// Faults inside the slots never reach the host. Each slot that allocates is run with its
// first, second, ... allocation failing with std::bad_alloc (the allocator entries of this
// program are replaced), until a run allocates no more than that: every failing run gives
// the slot's failure result and a report with the slot's name, and the driver then draws a
// frame that is read back by pixels. Slots that cannot be made to fail that way are checked
// by reading the sources: each body runs its work inside the boundary.
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_harness.h"
#include "drawing_support.h"
#include "primitives.h"
#include "vkr/check.h"

namespace {

// The allocation on this thread that fails: 0 for none; counted down by each allocation.
thread_local long tFailIn = 0;
thread_local bool tFired = false;

thread_local bool tLooking = false;

// Allocations that are not the driver's to guard are passed over, and the next one fails in
// their place: the GL implementation's own (an exception through its C frames would leave
// its locks held), and libstdc++'s directory iterator's, built inside a noexcept frame so
// that a failure there ends the program whoever catches.
bool NotOurs() {
    static const char* const kModules[] = {"libEGL", "libGL", "libgallium", "_dri.so", "libLLVM", "libglapi"};
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 1; i < n; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info)) continue;
        if (info.dli_sname && std::strstr(info.dli_sname, "directory_iterator")) return true;
        for (const char* module : kModules)
            if (info.dli_fname && std::strstr(info.dli_fname, module)) return true;
    }
    return false;
}

bool FailThisOne() {
    if (tLooking || tFailIn == 0 || --tFailIn != 0) return false;
    tLooking = true;
    const bool passOver = NotOurs();
    tLooking = false;
    if (passOver) {
        tFailIn = 1;
        return false;
    }
    tFired = true;
    return true;
}

// Out of line, so that the compiler does not pair the replaced entries with malloc and free.
[[gnu::noinline]] void* Allocate(std::size_t n) { return std::malloc(n ? n : 1); }
[[gnu::noinline]] void Release(void* p) { std::free(p); }

}  // namespace

void* operator new(std::size_t n) {
    if (FailThisOne()) throw std::bad_alloc();
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return FailThisOne() ? nullptr : Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace tess::ogl::testing {
namespace {

constexpr Rgb kGreen{0, 252, 0};
constexpr int kMostAllocations = 400;

std::vector<std::string> reports;
void Record(const char* expression, const char*, int) {
    tFailIn = 0;
    reports.emplace_back(expression);
}

class SlotFaults : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        previous_ = vkr::SetCheckHandler(Record);
        WriteSettings(LauncherSettings(640, 480));
        WriteEmptyArchive("tess_ogl.tre");
    }
    void TearDown() override {
        tFailIn = 0;
        DriverTest::TearDown();
        vkr::SetCheckHandler(previous_);
    }

    // A frame with a filled rectangle: the driver still draws.
    void ExpectFrameDraws() {
        ASSERT_NE(driver, nullptr);
        ASSERT_TRUE(Ogl().GlReady());
        EXPECT_TRUE(Slot<bool>(12));
        Slot(22, int32_t{10}, int32_t{10}, int32_t{100}, int32_t{60}, 0x07E0u, true);
        Slot(13, 0u);
        EXPECT_EQ(Pixel(50, 30), kGreen);
    }

    vkr::CheckHandler previous_ = nullptr;
};

struct Fixture {
    TestPalette palette{{0, 0, 0, 255, 0, 0}};
    std::vector<uint8_t> stream8{1, 8, 1, 1, 8, 1};  // two rows of eight of entry 1
    std::vector<uint16_t> stream16{1, 8, 1, 1, 8, 1};
    std::vector<uint8_t> indices = std::vector<uint8_t>(16, 1);
    HostTexture texture{};
    std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 32, 0x001F);
    HostImage16 image{};
    std::vector<HostLight> lights = std::vector<HostLight>(6);
    std::vector<const HostLight*> lightPointers;
    Fixture() {
        texture.width = texture.height = 4;
        texture.indices = indices.data();
        texture.palette = &palette.record;
        image.width = 64;
        image.height = 32;
        image.pixels = pixels.data();
        image.x = image.y = 1;
        for (size_t i = 0; i < lights.size(); ++i) {
            lights[i].type = static_cast<int32_t>(i < 2 ? i : 2);
            lights[i].range = 100;
            lights[i].constantAttenuation = 1;
            lightPointers.push_back(&lights[i]);
        }
    }
};

// A slot run: `prepare` unhindered, then `call` with one allocation failing; `call` gives
// the slot's result as a number (what it made: 1, nothing: 0) and frees what it made.
struct Case {
    const char* slot;
    bool beforeInitialize;  // the call is the driver's making or start-up
    bool throws;            // a failure throws inside the slot (not only a null from an allocator)
    int failure;
    int success;
    std::function<void(Fixture&)> prepare;
    std::function<int(Fixture&)> call;
};

TEST_F(SlotFaults, FailedAllocationsGiveTheFailureResultAndTheDriverDrawsOn) {
    using F = Fixture;
    const auto none = [](F&) {};
    const auto frame = [this](F&) { Slot<bool>(12); };
    const std::vector<Case> cases = {
        {"CreateGl", true, false, 0, 1, none,
         [this](F&) {
             driver = CreateGl();
             return driver ? 1 : 0;
         }},
        {"Initialize", true, true, 1, 1, [this](F&) { driver = CreateGl(); },
         [this](F&) {
             return Slot<bool>(4, static_cast<const HostWindow*>(&hostWindow), &displayFormat) ? 1 : 0;
         }},
        {"CreateBitmap8", false, true, 0, 1, none,
         [this](F& f) {
             auto* b = Slot<Bitmap*>(26, int32_t{8}, int32_t{2}, f.stream8.data(), 0u,
                                          static_cast<const HostPalette*>(&f.palette.record));
             Slot(27, b);
             return b ? 1 : 0;
         }},
        {"CreateBitmap16", false, true, 0, 1, none,
         [this](F& f) {
             auto* b = Slot<Bitmap*>(25, int32_t{8}, int32_t{2}, f.stream16.data(), 0u,
                                          static_cast<const HostPalette*>(&f.palette.record));
             Slot(27, b);
             return b ? 1 : 0;
         }},
        {"CreateMaterial", false, true, 0, 1, none,
         [this](F& f) {
             auto* m = Slot<Material*>(29, static_cast<const HostTexture*>(&f.texture));
             Slot(30, m);
             return m ? 1 : 0;
         }},
        {"RequestScreenshot", false, true, 0, 0, none,
         [this](F&) {
             Slot(14, "a screenshot name longer than any short text.bmp");
             return 0;
         }},
        {"EndFrame", false, true, 0, 0,
         [this](F&) {
             Slot(14, "shot.bmp");
             Slot<bool>(12);
         },
         [this](F&) {
             Slot(13, 0u);
             return 0;
         }},
        {"SetLights", false, true, 0, 0, frame,
         [this](F& f) {
             Slot(33, static_cast<const HostLight* const*>(f.lightPointers.data()),
                       static_cast<int32_t>(f.lightPointers.size()));
             return 0;
         }},
        {"DrawImage16", false, true, 0, 0, frame,
         [this](F& f) {
             Slot(28, static_cast<const HostImage16*>(&f.image));
             return 0;
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const std::string expected = std::string("slot ") + c.slot + " failed: std::bad_alloc";
        int failedRuns = 0, reportedRuns = 0;
        bool done = false;
        // One driver for the whole sweep of a slot after start-up: it must keep working.
        if (!c.beforeInitialize) CreateAndInitialize();
        for (int k = 1; k <= kMostAllocations && !done; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            Fixture f;
            c.prepare(f);
            reports.clear();
            tFired = false;
            tFailIn = k;
            int result = -1;
            EXPECT_NO_THROW(result = c.call(f));
            tFailIn = 0;
            if (tFired) {
                // The work may take a failure in its stride (a reader that fails is a missing
                // file); one that reaches the boundary gives the failure result.
                ++failedRuns;
                for (const std::string& r : reports) EXPECT_EQ(r, expected);
                if (!reports.empty()) {
                    ++reportedRuns;
                    EXPECT_EQ(result, c.failure);
                }
            } else {
                done = true;
                EXPECT_EQ(result, c.success);
                EXPECT_TRUE(reports.empty());
            }
            // A driver that could not be made or started is replaced, as the host would.
            if (c.beforeInitialize && tFired) {
                // A start-up cut short still gives the host a driver it may draw a frame on.
                if (driver) {
                    EXPECT_TRUE(Slot<bool>(12));
                    Slot(28, static_cast<const HostImage16*>(&f.image));
                    Slot(13, 0u);
                }
                Destroy();
                CreateAndInitialize();
            } else if (c.beforeInitialize && !Ogl().initialized) {
                EXPECT_TRUE(Slot<bool>(4, static_cast<const HostWindow*>(&hostWindow), &displayFormat));
            }
            ExpectFrameDraws();
            if (c.beforeInitialize) Destroy();
            if (HasFailure()) return;
        }
        Destroy();
        std::printf("%s: %d failed allocations, %d through the boundary\n", c.slot, failedRuns, reportedRuns);
        EXPECT_TRUE(done) << "more allocations than the sweep tries";
        EXPECT_GE(failedRuns, 1) << "the slot never allocated: the case tests nothing";
        if (c.throws) {
            EXPECT_GE(reportedRuns, 1) << "no failure went through the slot's boundary";
        }
    }
}

// A window-fitted image draws in window pixels; when an allocation fails after it has left
// the virtual screen, later 2D drawing of the frame is still placed in the virtual screen.
TEST_F(SlotFaults, FailedImageLeavesThe2DSetUpToBeAppliedAgain) {
    WriteSettings(LauncherSettings(1280, 960));  // scale 2
    CreateAndInitialize();
    const std::vector<uint32_t> pixels(640 * 100, 0x001Fu);
    HostImage16 image{};
    image.width = 640;
    image.height = 100;
    image.pixels = pixels.data();
    image.flags = 0x20;  // fitted: window rows 380 to 579
    int failedRuns = 0;
    for (int k = 1; k <= kMostAllocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        Slot<bool>(12);
        reports.clear();
        tFired = false;
        tFailIn = k;
        Slot(28, static_cast<const HostImage16*>(&image));
        tFailIn = 0;
        const bool failed = tFired;
        Slot(22, int32_t{100}, int32_t{20}, int32_t{200}, int32_t{60}, 0x07E0u, true);
        Slot(13, 0u);
        EXPECT_EQ(Pixel(300, 80), kGreen) << "inside the rectangle, virtual (150, 40)";
        EXPECT_EQ(Pixel(150, 30), (Rgb{0, 0, 0})) << "outside it, virtual (75, 15)";
        if (!failed) break;
        ++failedRuns;
        EXPECT_EQ(reports, std::vector<std::string>{"slot DrawImage16 failed: std::bad_alloc"});
        if (HasFailure()) return;
    }
    EXPECT_GE(failedRuns, 1) << "the image never allocated: the case tests nothing";
}

// Choosing the point lights comes while GL holds the bare view matrix; when an allocation
// fails there, the object's polygons are still drawn under the view and the object's matrix.
TEST_F(SlotFaults, FailedObjectTransformLeavesThe3DSetUpToBeAppliedAgain) {
    const HostCamera camera = WholeScreenCamera();
    const Host3x4 at{{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, -7}};
    const auto modelView = [] {
        std::vector<float> m(16);
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        return m;
    };
    std::vector<float> drawnUnder;
    int failedRuns = 0;
    for (int k = 0; k <= kMostAllocations; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        // A driver of its own for each run: the lights' scratch is kept once it has grown.
        CreateAndInitialize();
        Fixture f;
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        Slot(33, static_cast<const HostLight* const*>(f.lightPointers.data()),
             static_cast<int32_t>(f.lightPointers.size()));
        Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        reports.clear();
        tFired = false;
        tFailIn = k;
        Slot(32, &at);
        tFailIn = 0;
        const bool failed = tFired;
        Slot(38, static_cast<const HostPolygon*>(nullptr), int32_t{0});
        if (k == 0) {
            // Unhindered: the reference.
            drawnUnder = modelView();
            EXPECT_FLOAT_EQ(drawnUnder[12], 5);
            EXPECT_FLOAT_EQ(drawnUnder[13], 6);
        } else {
            EXPECT_EQ(modelView(), drawnUnder);
        }
        Slot(37);
        Slot(13, 0u);
        Destroy();
        if (k > 0 && !failed) break;
        if (k == 0) continue;
        ++failedRuns;
        EXPECT_EQ(reports, std::vector<std::string>{"slot SetObjectTransform failed: std::bad_alloc"});
        if (HasFailure()) return;
    }
    EXPECT_GE(failedRuns, 1) << "choosing the lights never allocated: the case tests nothing";
}

// No slot reports a failure to the host: the slots whose result is true give true when their
// boundary catches a failure too. ApplyEffect's sprite calls the host object, whose failure
// reaches the boundary.
class ThrowingObject : public HostObject {
public:
    ThrowingObject() : HostObject(nullptr) {}
    void TESS_HOST_METHOD Op3() override { throw std::runtime_error("host object"); }
};

TEST_F(SlotFaults, ApplyEffectIsTrueWhenItsBoundaryCatchesAFailure) {
    CreateAndInitialize();
    ThrowingObject object;
    const SpriteEffect sprite{100, 100, 20, 0, 0, {&object, nullptr, nullptr, nullptr}};
    Slot<bool>(12);
    reports.clear();
    EXPECT_TRUE(Slot<bool>(40, 1u, static_cast<const void*>(&sprite)));
    EXPECT_EQ(reports, std::vector<std::string>{"slot ApplyEffect failed: host object"});
    Slot(13, 0u);
    ExpectFrameDraws();
}

// ---- The sources: every slot's work inside the boundary ----

std::string ReadSource(const std::string& name) {
    std::ifstream in(std::string(TESS_OGL_SOURCE_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WithoutSpace(std::string text) {
    std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r'; });
    return text;
}

// The body of `owner::name` (or of a plain function when owner is empty) in `source`.
std::string Body(const std::string& source, const std::string& owner, const std::string& name) {
    const std::regex start("(^|\\n)[^\\n]*[ *]" + (owner.empty() ? std::string() : owner + "::") + name +
                           "\\([^;{]*\\{");
    std::smatch m;
    if (!std::regex_search(source, m, start)) return "<none>";
    const size_t open = static_cast<size_t>(m.position(0) + m.length(0));
    int depth = 1;
    size_t at = open;
    for (; at < source.size() && depth > 0; ++at) depth += source[at] == '{' ? 1 : source[at] == '}' ? -1 : 0;
    return WithoutSpace(source.substr(open, at - 1 - open));
}

TEST(SlotSources, EveryTableSlotAndExportRunsInsideTheBoundary) {
    const std::string header = ReadSource("gl_driver.h");
    const std::regex slotLine(R"(/\* (\d+) \*/ virtual [^(]*?(\w+)\()");
    std::map<int, std::string> slots;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), slotLine); it != std::sregex_iterator(); ++it)
        slots[std::stoi((*it)[1])] = (*it)[2];
    ASSERT_EQ(slots.size(), static_cast<size_t>(kSlotCount));
    ASSERT_EQ(slots.rbegin()->first, kSlotCount - 1);

    std::string sources;
    for (const char* file : {"ogl_driver.cpp", "startup.cpp", "frame.cpp", "render_states.cpp", "lights.cpp",
                             "screenshot.cpp", "polygons.cpp", "primitives.cpp", "starbox.cpp", "textures.cpp",
                             "materials.cpp", "bitmaps.cpp"})
        sources += ReadSource(file) + "\n";
    const std::string base = ReadSource("gl_driver.cpp");
    // The bitmap slots share one guarded maker.
    const std::map<std::string, std::string> guardedHelpers = {{"CreateBitmap16", "CreateBitmap(\"CreateBitmap16\","},
                                                               {"CreateBitmap8", "CreateBitmap(\"CreateBitmap8\","}};
    for (const auto& [number, name] : slots) {
        SCOPED_TRACE("slot " + std::to_string(number) + " " + name);
        const std::string body = Body(sources, "OglDriver", name);
        if (body == "<none>") {
            // Not overridden: the base body does nothing.
            EXPECT_EQ(Body(base, "GlDriver", name), "");
            continue;
        }
        const auto helper = guardedHelpers.find(name);
        const std::string guard =
            helper != guardedHelpers.end() ? helper->second : "GuardSlot(\"" + name + "\",";
        EXPECT_NE(body.find(guard), std::string::npos) << body;
    }
    const std::string exports = ReadSource("exports.cpp");
    for (const char* name : {"CreateGl", "DestroyGl"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Body(exports, "", name).find("GuardSlot(\"" + std::string(name) + "\","), std::string::npos);
    }
    EXPECT_EQ(Body(exports, "", "InitGl"), "");
}

// The slots whose boundary cannot be reached by a failure in a test (BeginFrame): every slot
// with a result of bool gives true from its boundary, as from its work.
TEST(SlotSources, BoolSlotsGiveTrueFromTheirBoundary) {
    const std::string header = ReadSource("gl_driver.h");
    const std::regex boolSlot(R"(/\* \d+ \*/ virtual bool [^(]*?(\w+)\()");
    std::string sources;
    for (const char* file : {"ogl_driver.cpp", "startup.cpp", "frame.cpp", "polygons.cpp", "primitives.cpp"})
        sources += ReadSource(file) + "\n";
    sources = std::regex_replace(sources, std::regex("//[^\n]*"), "");
    int guarded = 0;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), boolSlot); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        SCOPED_TRACE(name);
        const std::string body = Body(sources, "OglDriver", name);
        ASSERT_NE(body, "<none>");
        if (body.find("GuardSlot(") == std::string::npos) continue;  // no work that can fail
        ++guarded;
        EXPECT_EQ(body.find("returnfalse;"), std::string::npos) << body;
        // The failure result is the guard's last argument.
        EXPECT_TRUE(std::regex_search(body, std::regex(R"(,\[\](\(\)->bool)?\{returntrue;\}\);$)"))) << body;
    }
    EXPECT_GE(guarded, 4) << "Initialize, BeginFrame, PushVertexArrays and ApplyEffect";
}

}  // namespace
}  // namespace tess::ogl::testing
