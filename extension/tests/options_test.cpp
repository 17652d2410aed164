// The options record read from a real ts_options.cfg in a private game folder, and the
// patches it writes into the simulated host.
#include "options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "attach.h"
#include "host/image.h"
#include "hostsim/frame_check.h"
#include "hostsim/sim_host.h"
#include "renderer.h"

namespace tess {
namespace {

using host::HostFrame;
using host::Reg;
using sim::SimHost;

// Host sites that SeedHost fills with known bytes and that ReadExtensionOptions may patch. Tests
// compare each site against its seed to see whether it was touched.
constexpr Addr kFighterA = 0x425957, kFighterB = 0x4259ab;
constexpr Addr kCapshipValue = 0x4d194c, kAsteroidDistance = 0x4d526c;
constexpr Addr kAsteroidCount = 0x434c68, kAsteroidSpread = 0x4d33c4;
constexpr Addr kMovieNops = 0x46c363;
constexpr Addr kCompareSite = 0x4357d8, kPushASite = 0x434bfc, kPushBSite = 0x434c4e;

// A private working folder for the running test.
class GameFolder {
  public:
    // Builds a path unique to the process and the test, with slashes from parameterized names
    // replaced, and clears any leftovers. It then makes that path the current directory, so
    // relative names such as ts_options.cfg resolve inside it.
    GameFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() /
                ("tess_options_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    // Restores the old directory before deleting the folder. The error_code overloads keep the
    // destructor from throwing.
    ~GameFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // The file as the launcher writes it: one line ended by CR LF.
    void WriteOptions(const std::string& line, const char* end = "\r\n") const {
        // Binary mode writes the CR LF exactly as given, with no newline translation.
        std::ofstream out(path_ / "ts_options.cfg", std::ios::binary | std::ios::trunc);
        out << line << end;
    }

  private:
    std::filesystem::path path_, old_;
};

// Joins seven integers and the name with commas. The default name has byte 0xB0 at index 6, where
// ExampleLineWritesEveryOptionPatch expects SpaceMark.
std::string Line(int renderer, int width, int fighter, int capship, int asteroids, int movie, int send,
                 const std::string& name = "\"Pilot\xB0One\"") {
    return std::to_string(renderer) + "," + std::to_string(width) + "," + std::to_string(fighter) + "," +
           std::to_string(capship) + "," + std::to_string(asteroids) + "," + std::to_string(movie) + "," +
           std::to_string(send) + "," + name;
}

// bit_cast reinterprets the stored 32 bits, so comparisons are exact bit patterns and not value
// conversions.
float PeekFloat(SimHost& sim, Addr a) { return std::bit_cast<float>(sim.Mem().Peek32(a)); }

// Bytes the host had before patching, so that untouched neighbours can be checked.
void SeedHost(SimHost& sim) {
    // The second byte of each fighter site is seeded too, so the checks can show that a patch
    // rewrites only the first byte.
    sim.Mem().Seed(kFighterA, {0x7E, 0x21});
    sim.Mem().Seed(kFighterB, {0x7E, 0x33});
    sim.Mem().Seed(kMovieNops, {0x8B, 0x45, 0xF0, 0x85, 0xC0, 0x74, 0x5A});
    sim.Mem().SeedFloat(kCapshipValue, 7000.0f);
    sim.Mem().SeedFloat(kAsteroidDistance, 5000.0f);
    sim.Mem().SeedFloat(kAsteroidSpread, 1000.0f);
    sim.Mem().Seed32(kAsteroidCount, 20);
    // All three asteroid hook sites start with the same six bytes, so HandlerAt fails on any site
    // left unpatched.
    for (Addr site : {kCompareSite, kPushASite, kPushBSite})
        sim.Mem().Seed(site, {0x3B, 0x7D, 0xC8, 0x89, 0x55, 0xC8});
}

// True only when the site decodes as a PushRet patch whose target is the image address of the
// given handler.
bool HandlerAt(SimHost& sim, Addr site, host::Handler h) {
    const auto d = sim.Decode(site);
    return d && d->form == PatchForm::PushRet && d->handler == host::Image().AddressOf(h);
}

class OptionsTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }
    // A host and extension as at load.
    void Fresh() {
        sim_.reset();
        sim_ = std::make_unique<SimHost>();
        ResetAttachState();
        ResetExtensionOptions();
        ResetRendererState();
        SeedHost(*sim_);
    }
    SimHost& Sim() { return *sim_; }

    GameFolder folder_;
    std::unique_ptr<SimHost> sim_;
};

// Renderer 5 selects "tess_ogl.dll" and width 1024 gives height 768. Capship 25000 is written both
// as the capship value and as the asteroid distance, and 230 asteroids give a spread of 230 * 50 =
// 11500.
TEST_F(OptionsTest, ExampleLineWritesEveryOptionPatch) {
    folder_.WriteOptions(Line(5, 1024, 1, 25000, 230, 1, 1));
    ReadExtensionOptions();
    SimHost& sim = Sim();

    EXPECT_EQ(sim.Mem().ReadCString(0x43d4fc, 31), "tess_ogl.dll");
    EXPECT_EQ(sim.Mem().Peek32(host::HostScreenWidth), 1024u);
    EXPECT_EQ(sim.Mem().Peek32(host::HostScreenHeight), 768u);

    EXPECT_EQ(sim.Mem().Peek(kFighterA, 2), (std::vector<uint8_t>{0xEB, 0x21}));
    EXPECT_EQ(sim.Mem().Peek(kFighterB, 2), (std::vector<uint8_t>{0xEB, 0x33}));

    EXPECT_EQ(PeekFloat(sim, kCapshipValue), 25000.0f);
    EXPECT_EQ(PeekFloat(sim, kAsteroidDistance), 25000.0f);  // this file's distance, not 7000
    EXPECT_EQ(sim.Mem().Peek32(kAsteroidCount), 230u);
    EXPECT_EQ(PeekFloat(sim, kAsteroidSpread), 11500.0f);
    EXPECT_EQ(AsteroidLimit(), 230);
    EXPECT_EQ(CapshipRenderDistance(), 25000.0f);

    EXPECT_TRUE(HandlerAt(sim, kCompareSite, &AsteroidCompareHook));
    EXPECT_TRUE(HandlerAt(sim, kPushASite, &AsteroidPushHookA));
    EXPECT_TRUE(HandlerAt(sim, kPushBSite, &AsteroidPushHookB));

    // Six NOPs over 0x46c363..0x46c368; the seventh byte is the host's.
    EXPECT_EQ(sim.Mem().Peek(kMovieNops, 7),
              (std::vector<uint8_t>{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x5A}));

    // The name keeps its quotes. Eleven characters is quote, "Pilot", the mark, "One" and quote,
    // which puts the mark at index 6.
    EXPECT_EQ(SendScores(), 1);
    const std::string name = UserName();
    EXPECT_EQ(name, "\"Pilot\xB0One\"");
    ASSERT_EQ(name.size(), 11u);
    EXPECT_EQ(static_cast<uint8_t>(name[6]), SpaceMark);
}

// One option at a time on its threshold; the other options off.
struct ThresholdCase {
    const char* what;
    int fighter, capship, asteroids, movie;
    bool fighterPatched;
    bool capshipWritten;
    bool asteroidsPatched;
    float asteroidDistance;  // at 0x4d526c when asteroids are patched
    bool nops;
};

// From the cases: capship is written only above 2000, asteroids are patched only above 40, the
// movie fix applies only for exactly 1, and any nonzero fighter value patches. When asteroids are
// patched, the distance is the written capship value, or otherwise 7000, which is the seeded
// capship value.
TEST_F(OptionsTest, EachOptionPatchesOnlyPastItsThreshold) {
    const ThresholdCase cases[] = {
        {"capship 2000 then asteroids", 0, 2000, 41, 0, false, false, true, 7000.0f, false},
        {"capship 2001 then asteroids", 0, 2001, 41, 0, false, true, true, 2001.0f, false},
        {"asteroids 40", 0, 2500, 40, 0, false, true, false, 0, false},
        {"asteroids 41", 0, 2000, 41, 0, false, false, true, 7000.0f, false},
        {"movie fix 2", 0, 2000, 40, 2, false, false, false, 0, false},
        {"movie fix 1", 0, 2000, 40, 1, false, false, false, 0, true},
        {"fighter 2", 2, 2000, 40, 0, true, false, false, 0, false},
        {"fighter -1", -1, 2000, 40, 0, true, false, false, 0, false},
        {"fighter 0", 0, 2000, 40, 0, false, false, false, 0, false},
    };
    // Fresh runs for every case, so writes from an earlier case cannot satisfy a later Written
    // check.
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        folder_.WriteOptions(Line(2, 640, c.fighter, c.capship, c.asteroids, c.movie, 0));
        ReadExtensionOptions();
        SimHost& sim = Sim();

        EXPECT_EQ(sim.Mem().Peek(kFighterA, 1)[0], c.fighterPatched ? 0xEB : 0x7E);
        EXPECT_EQ(sim.Mem().Peek(kFighterB, 1)[0], c.fighterPatched ? 0xEB : 0x7E);
        // Written reports any store into the range, so even a store of the same value would count
        // as written.
        EXPECT_EQ(sim.Mem().Written(kCapshipValue, 4), c.capshipWritten);
        if (c.capshipWritten) {
            EXPECT_EQ(PeekFloat(sim, kCapshipValue), static_cast<float>(c.capship));
        }

        EXPECT_EQ(HandlerAt(sim, kCompareSite, &AsteroidCompareHook), c.asteroidsPatched);
        EXPECT_EQ(HandlerAt(sim, kPushASite, &AsteroidPushHookA), c.asteroidsPatched);
        EXPECT_EQ(HandlerAt(sim, kPushBSite, &AsteroidPushHookB), c.asteroidsPatched);
        EXPECT_EQ(sim.Mem().Written(kAsteroidCount, 4), c.asteroidsPatched);
        EXPECT_EQ(sim.Mem().Written(kAsteroidSpread, 4), c.asteroidsPatched);
        EXPECT_EQ(sim.Mem().Written(kAsteroidDistance, 4), c.asteroidsPatched);
        if (c.asteroidsPatched) {
            EXPECT_EQ(sim.Mem().Peek32(kAsteroidCount), static_cast<uint32_t>(c.asteroids));
            EXPECT_EQ(PeekFloat(sim, kAsteroidSpread), c.asteroids * 50.0f);
            EXPECT_EQ(PeekFloat(sim, kAsteroidDistance), c.asteroidDistance);
        }
        EXPECT_EQ(sim.Mem().Written(kMovieNops, 6), c.nops);
    }
}

// Without a usable line the host keeps everything of its own.
TEST_F(OptionsTest, MissingFileOrShortLineWritesNothing) {
    struct Case {
        const char* what;
        const char* content;  // null: no file
    };
    // Six integers, a missing name after a trailing comma, a word in place of a number, a blank
    // before a comma, and semicolon separators each reject the whole line, with no partial
    // patching.
    const Case cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"six integers", "5,1024,1,25000,230,1"},
        {"six integers and a comma", "5,1024,1,25000,230,1,"},
        {"a word for a number", "5,1024,x,25000,230,1,1,\"A\""},
        {"blank before a comma", "5 ,1024,1,25000,230,1,1,\"A\""},
        {"semicolons", "5;1024;1;25000;230;1;1;\"A\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        std::filesystem::remove("ts_options.cfg");
        if (c.content) folder_.WriteOptions(c.content);
        // SeedHost's own stores are recorded too, so they are cleared before the read, leaving
        // only writes made by ReadExtensionOptions.
        sim_->Mem().ClearWrites();
        ReadExtensionOptions();
        EXPECT_TRUE(sim_->Mem().Writes().empty());
        EXPECT_EQ(SendScores(), 0);
        EXPECT_STREQ(UserName(), "");
    }
}

// A folder where the file should be is a missing file: no exception, nothing applied.
TEST_F(OptionsTest, FolderInPlaceOfTheFileWritesNothing) {
    std::filesystem::create_directories("ts_options.cfg");
    sim_->Mem().ClearWrites();
    EXPECT_NO_THROW(ReadExtensionOptions());
    EXPECT_TRUE(sim_->Mem().Writes().empty());
    EXPECT_EQ(SendScores(), 0);
}

// Seven integers are enough to apply every patch; the name is optional and stays empty.
TEST_F(OptionsTest, SevenIntegersWithoutANameStillPatch) {
    folder_.WriteOptions("5,800,0,2500,50,0,1");
    ReadExtensionOptions();
    EXPECT_EQ(Sim().Mem().ReadCString(0x43d4fc, 31), "tess_ogl.dll");
    EXPECT_EQ(Sim().Mem().Peek32(host::HostScreenWidth), 800u);
    EXPECT_EQ(SendScores(), 1);
    EXPECT_STREQ(UserName(), "");
}

TEST_F(OptionsTest, SendScoresZeroKeepsUploadOffWithAName) {
    folder_.WriteOptions(Line(4, 800, 0, 2500, 50, 0, 0, "\"Ace\xB0Pilot\""));
    ReadExtensionOptions();
    EXPECT_EQ(SendScores(), 0);
    EXPECT_STREQ(UserName(), "\"Ace\xB0Pilot\"");
}

// The quoted name is 402 characters. The first 255 are kept with a terminator at index 255, so the
// stored buffer holds at least 256 bytes.
TEST_F(OptionsTest, LongNameIsCutAt255Characters) {
    const std::string longName = "\"" + std::string(400, 'N') + "\"";
    folder_.WriteOptions(Line(5, 640, 0, 2500, 50, 0, 1, longName));
    ReadExtensionOptions();
    const std::string stored = UserName();
    EXPECT_EQ(stored, longName.substr(0, 255));
    EXPECT_EQ(UserName()[255], '\0');
    // The rest of the line is not taken for anything else.
    EXPECT_EQ(SendScores(), 1);
}

// Parses text directly with no file. Blanks and line ends before a number are skipped, and a sign
// is accepted. Values out of int range saturate to INT_MAX or INT_MIN, while a lone sign fails the
// line. The name is one blank-ended word, so "Pilot One" keeps only "\"Pilot".
TEST(OptionsParse, FollowsTheScanfLineRules) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        int capship;
        const char* name;
    };
    const Case cases[] = {
        {"name ends at a blank", "5,1024,1,25000,230,1,1,\"Pilot One\"", true, 25000, "\"Pilot"},
        {"blanks and line ends before numbers", "5,\n 1024,\t1, 25000,230,1,1, \"A\"", true, 25000, "\"A\""},
        {"signs", "5,1024,1,-3,+230,1,1,x", true, -3, "x"},
        {"oversized number saturates", "5,1024,1,99999999999999999999,230,1,1,x", true, INT_MAX, "x"},
        {"undersized number saturates", "5,1024,1,-99999999999999999999,230,1,1,x", true, INT_MIN, "x"},
        {"lone sign", "5,1024,1,-,230,1,1,x", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExtensionOptions o;
        ASSERT_EQ(ParseExtensionOptions(c.text, o), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(o.rendererType, 5);
        EXPECT_EQ(o.capshipDistance, c.capship);
        EXPECT_STREQ(o.userName.data(), c.name);
    }
}

// ---- Asteroid handlers -----------------------------------------------------------------

TEST_F(OptionsTest, AsteroidCompareSetsFlagsAgainstTheLimitAndStoresEdx) {
    // A limit of 230 makes the flags those of comparing edi with 230. 229 borrows, so sf and cf
    // are set; 230 sets zf; 231 clears all three; of stays clear throughout.
    ApplyAsteroidCount(230);
    struct Case {
        uint32_t edi;
        bool zf, sf, cf;
    };
    const Case cases[] = {{229, false, true, true}, {230, true, false, false}, {231, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edi);
        HostFrame f = SimHost::NewFrame();
        f.edi = c.edi;
        f.edx = 0x1234;
        f.eax = 0xAAAA;
        f.ecx = 0xBBBB;
        const auto r = Sim().Run(kCompareSite, f);
        ASSERT_TRUE(r.entered);
        // Resumes at 0x4357de, six bytes past the site, matching the six seeded bytes the patch
        // replaces.
        EXPECT_EQ(r.continuation, 0x4357deu);
        EXPECT_EQ(f.zf, c.zf);
        EXPECT_EQ(f.sf, c.sf);
        EXPECT_EQ(f.cf, c.cf);
        EXPECT_FALSE(f.of);
        // Besides the flags, the hook's only effect is storing edx into the local at -0x38.
        EXPECT_EQ(f.Local(-0x38), 0x1234u);
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {});
    }
}

TEST_F(OptionsTest, AsteroidPushHooksPushTheLimitAndTakeEaxIntoEcx) {
    // Each push hook resumes seven bytes past its site: 0x434bfc + 7 = 0x434c03 and 0x434c4e + 7 =
    // 0x434c55.
    ApplyAsteroidCount(95);
    const struct { Addr site, next; } cases[] = {{kPushASite, 0x434c03}, {kPushBSite, 0x434c55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        HostFrame f = SimHost::NewFrame();
        f.eax = 0x00501234;
        f.esi = 0x77;
        f.ecx = 0x9999;
        const auto r = Sim().Run(c.site, f);
        ASSERT_TRUE(r.entered);
        EXPECT_EQ(r.continuation, c.next);
        // Three dwords are pushed, so esp drops by 12. The limit 95 ends up on top, esi below it,
        // then the constant 1.
        EXPECT_EQ(f.esp, r.before.esp - 12);
        EXPECT_EQ(f.Stack(0), 95u);
        EXPECT_EQ(f.Stack(1), 0x77u);
        EXPECT_EQ(f.Stack(2), 1u);
        EXPECT_EQ(f.ecx, 0x00501234u);
        // Only ecx, which takes eax, and esp may differ from the entry frame.
        sim::ExpectFrameUnchangedExcept(r.before, r.after, {Reg::Ecx, Reg::Esp});
    }
}

// ---- Attach ----------------------------------------------------------------------------

TEST_F(OptionsTest, AttachReadsTheFileAtItsStep) {
    // RunAttachWork reads the options file as one of its steps and yields the same patches as
    // ReadExtensionOptions. The asteroid distance becomes 5000 because 95 is above the asteroid
    // threshold.
    folder_.WriteOptions(Line(5, 800, 1, 5000, 95, 1, 1));
    RunAttachWork();
    EXPECT_EQ(Sim().Mem().ReadCString(0x43d4fc, 31), "tess_ogl.dll");
    EXPECT_EQ(Sim().Mem().Peek32(host::HostScreenWidth), 800u);
    EXPECT_EQ(PeekFloat(Sim(), kAsteroidDistance), 5000.0f);
    EXPECT_TRUE(HandlerAt(Sim(), kCompareSite, &AsteroidCompareHook));
    EXPECT_EQ(SendScores(), 1);
}

}  // namespace
}  // namespace tess
