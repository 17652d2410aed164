// Simulator mission detection and the score-board upload, sent to a real local server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/addresses.h"
#include "hostsim/sim_host.h"
#include "http_client.h"
#include "options.h"
#include "scoreboard.h"
#include "script_state.h"
#include "sim_check.h"
#include "support/archive_writer.h"
#include "support/http_server.h"

namespace tess {
namespace {

using host::Addr;
using testing::LocalHttpServer;
using testing::TempGameFolder;

// Unused simulated addresses for the records SeedMission links together. HostMissionRecord points
// to kMissionRecord, whose word at +4 points to kMissionInner, whose word at +0x10 points to the
// name string.
constexpr Addr kMissionRecord = 0x500000;
constexpr Addr kMissionInner = 0x500100;
constexpr Addr kMissionName = 0x500200;

// Joins suite and test name into a folder name; any '/' from a parameterised name is replaced so
// the result stays one path component.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("scoreboard_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return name;
}

void SeedMission(sim::SimHost& sim, const char* name) {
    sim.Mem().Seed32(host::HostMissionRecord, kMissionRecord);
    sim.Mem().Seed32(kMissionRecord + 4, kMissionInner);
    sim.Mem().Seed32(kMissionInner + 0x10, kMissionName);
    sim.Mem().SeedString(kMissionName, name);
}

TEST(DetectSimMissionTest, RecognisesTheFourSimulatorMissions) {
    sim::SimHost sim;
    // Names match in any letter case. Only s0, s1, s8 and s9 are recognised, each giving its digit
    // plus 1. A longer extension, a prefix, a cut extension or an empty name gives -1.
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"s0.mis", 1}, {"s1.mis", 2}, {"s8.mis", 9}, {"s9.mis", 10}, {"S9.MIS", 10}, {"S1.mis", 2},
        {"s2.mis", -1}, {"s0.mission", -1}, {"xs0.mis", -1}, {"s0.mi", -1}, {"", -1}, {"m01.mis", -1},
    };
    for (const auto& c : cases) {
        SeedMission(sim, c.name);
        // Zeroed first so an id left from the previous case cannot pass for this case's result.
        SimMissionId = 0;
        DetectSimMission();
        EXPECT_EQ(SimMissionId, c.id) << c.name;
    }
}

TEST(DetectSimMissionTest, NullInTheRecordChainIsNoSimulatorMission) {
    sim::SimHost sim;
    // Each link of the chain is zeroed in turn; detection must stop at the null rather than read
    // through it.
    const Addr links[] = {host::HostMissionRecord, kMissionRecord + 4, kMissionInner + 0x10};
    for (Addr link : links) {
        SeedMission(sim, "s0.mis");
        sim.Mem().Seed32(link, 0);
        // Starting from 5 shows that the null case writes -1 instead of leaving the old value.
        SimMissionId = 5;
        sim.Mem().ClearFaults();
        DetectSimMission();
        EXPECT_EQ(SimMissionId, -1) << std::hex << link;
        EXPECT_EQ(sim.Mem().FaultCount(), 0u) << "a null pointer was followed";
    }
}

// ---- Pure parts of the upload -------------------------------------------------------------

TEST(ScoreUrlTest, CleansAndEscapesTheName) {
    // Cleaning removes double quotes and turns byte 0xB0 into a space. Escaping writes lower-case
    // %xx for the listed reserved set and for control bytes, DEL and bytes from 0x80 up. Other
    // characters, such as !*'()-._^, pass unchanged.
    const struct {
        std::string raw;
        std::string cleaned;
        std::string escaped;
    } cases[] = {
        {"\"abc\xB0"
         "defgh\"",
         "abc defgh", "abc%20defgh"},
        {"100%", "100%", "100%25"},
        {"x+y&z=1", "x+y&z=1", "x%2by%26z%3d1"},
        {"\xE9t\xE9", "\xE9t\xE9", "%e9t%e9"},
        {"A-z_0.9~", "A-z_0.9~", "A-z_0.9%7e"},
        {"a\"\"b", "ab", "ab"},
        // The whole escape set, in its order.
        {"$&+,/:;=?@ <>#%{}|\\~[]`", "$&+,/:;=?@ <>#%{}|\\~[]`",
         "%24%26%2b%2c%2f%3a%3b%3d%3f%40%20%3c%3e%23%25%7b%7d%7c%5c%7e%5b%5d%60"},
        // Outside the set and safe in a request line: sent as they are.
        {"!*'()-._^", "!*'()-._^", "!*'()-._^"},
        // Not in the set but unsafe in a request line: control bytes, DEL, high bytes.
        {std::string("a\tb\x01\x7f\x80\xff", 7), std::string("a\tb\x01\x7f\x80\xff", 7), "a%09b%01%7f%80%ff"},
        {std::string("\0", 1), std::string("\0", 1), "%00"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const CleanedName n = CleanUserName(c.raw);
        EXPECT_EQ(n.name, c.cleaned) << c.raw;
        EXPECT_EQ(n.escaped, c.escaped) << c.raw;
        // Cleaning a cleaned name changes nothing.
        EXPECT_EQ(CleanUserName(n.name).name, n.name);
    }
}

// The script operation asks the shot counter once, the upload a second time for the
// division; without shots the hits are not asked for.
TEST(ScoreUrlTest, HostAccuracyAsksTheCountersAsOftenAsEachUserDoes) {
    // These are static so the captureless lambdas, turned into plain function pointers by unary
    // plus, can reach them without capturing.
    static int shotCalls, hitCalls;
    static uint32_t shots;
    auto shotFn = +[]() -> uint32_t {
        ++shotCalls;
        return shots;
    };
    auto hitFn = +[]() -> uint32_t {
        ++hitCalls;
        return 3;
    };
    struct Case {
        uint32_t shots;
        ShotQueries queries;
        int32_t result;
        int shotCalls, hitCalls;
    };
    // Accuracy is hits times 100 over shots with integer division, so 3 of 7 gives 42. Twice asks
    // for shots one more time. Zero shots, or 0xFFFFFFFF read as a negative count, gives 0 without
    // asking for hits.
    const Case cases[] = {
        {7, ShotQueries::Once, 42, 1, 1},
        {7, ShotQueries::Twice, 42, 2, 1},
        {0, ShotQueries::Twice, 0, 1, 0},
        {0xFFFFFFFFu, ShotQueries::Once, 0, 1, 0},
    };
    for (const Case& c : cases) {
        shotCalls = hitCalls = 0;
        shots = c.shots;
        EXPECT_EQ(HostAccuracy(shotFn, hitFn, c.queries), c.result);
        EXPECT_EQ(shotCalls, c.shotCalls);
        EXPECT_EQ(hitCalls, c.hitCalls);
    }
}

// From these cases, the check is ship + name length × score + version − mission + kCheckAddend +
// the name's bytes summed as signed values, in wrapping 32-bit arithmetic. The argument order is
// name, score, version, ship, mission.
TEST(ScoreUrlTest, CheckWrapsAndCountsHighBytesNegative) {
    // By hand: 2 + 9 x 1500 + 3 - 10 + 0x1d5a3c07 + (97+98+99+32+100+101+102+103+104).
    EXPECT_EQ(ScoreCheck("abc defgh", 1500, 3, 2, 10), 492467202);
    // Empty name: no length term, no byte sum.
    EXPECT_EQ(ScoreCheck("", 123456, 1, 1, 1), static_cast<int32_t>(1 + 1 - 1 + kCheckAddend));
    // 0xE9 counts as -23.
    EXPECT_EQ(ScoreCheck("\xE9", 0, 0, 0, 0), static_cast<int32_t>(kCheckAddend - 23));
    // Wraps in 32 bits instead of overflowing.
    EXPECT_EQ(ScoreCheck("ab", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN),
              static_cast<int32_t>(0x7fffffffu + 2u * 0x7fffffffu + 0x7fffffffu - 0x80000000u + kCheckAddend + 97u + 98u));
}

TEST(ScoreUrlTest, UrlThatWouldNotFitIsNotBuilt) {
    // Each of the 255 bytes of 0xE9 escapes to three characters, giving the longest possible name
    // part; the figures are default-constructed.
    const CleanedName name = CleanUserName(std::string(255, '\xE9'));
    ScoreFigures figures;
    const auto fits = BuildScoreUrl({"127.0.0.1", 8080}, name, figures);
    ASSERT_TRUE(fits.has_value());
    ASSERT_LT(fits->size(), kScoreUrlCapacity);
    // Grow the host until the URL is exactly 1023 characters, then one more.
    const std::size_t room = kScoreUrlCapacity - 1 - fits->size();
    std::string host = "127.0.0.1" + std::string(room, 'a');
    const auto exact = BuildScoreUrl({host, 8080}, name, figures);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), kScoreUrlCapacity - 1);
    EXPECT_FALSE(BuildScoreUrl({host + "a", 8080}, name, figures).has_value());
}

TEST(ScoreUrlTest, BoardHostMustBeAPlainName) {
    // A host is refused when it is empty or contains a space, '/', '?', '@' or ':'; the port
    // travels separately.
    const struct {
        const char* host;
        bool ok;
    } cases[] = {{"127.0.0.1", true}, {"scores.example.org", true}, {"", false}, {"a b", false},
                 {"evil.org/x?", false}, {"user@host", false}, {"host:80", false}};
    for (const auto& c : cases) EXPECT_EQ(ValidScoreBoardHost(c.host), c.ok) << c.host;
    // The setter applies the same check and does not store a host that fails it.
    SetScoreBoardHost("bad host", 80);
    EXPECT_NE(ScoreBoard().host, "bad host");
}

TEST(ScoreUrlTest, BoardAddressTextIsHostAndOptionalPort) {
    // A port must be all digits and in 1 to 65535, and it defaults to 80 when there is no colon.
    // An empty host, or one with '/', is refused.
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        uint16_t port;
    } cases[] = {{"127.0.0.1", "127.0.0.1", 80},     {"127.0.0.1:8080", "127.0.0.1", 8080},
                 {"board.example:65535", "board.example", 65535},
                 {"host:0", nullptr, 0},              {"host:65536", nullptr, 0},
                 {"host:", nullptr, 0},               {"host:8o", nullptr, 0},
                 {"host:123456", nullptr, 0},         {":80", nullptr, 0},
                 {"a/b:80", nullptr, 0},              {"", nullptr, 0}};
    for (const auto& c : cases) {
        const auto parsed = ParseScoreBoardAddress(c.text);
        ASSERT_EQ(parsed.has_value(), c.host != nullptr) << c.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

TEST(ScoreUrlTest, TheEnvironmentDoesNotRedirectTheBoard) {
    ::setenv("TESS_SCOREBOARD", "127.0.0.1:9", 1);
    // The board comes from the build-time TESS_SCOREBOARD_HOST and TESS_SCOREBOARD_PORT, not from
    // the environment variable of the same name set just above.
    EXPECT_EQ(ScoreBoard().host, TESS_SCOREBOARD_HOST);
    EXPECT_EQ(ScoreBoard().port, TESS_SCOREBOARD_PORT);
    ::unsetenv("TESS_SCOREBOARD");
}

// ---- Uploads to the local server ---------------------------------------------------------

class UploadScoreTest : public ::testing::Test {
protected:
    // The options file's seventh field is 1, so scores are sent, and the eighth is the quoted name
    // containing 0xB0. S9.MIS gives mission id 10. Gun shots 7 and hits 3 give accuracy 42, and
    // the clock 59.9 is sent as 59.
    void SetUp() override {
        ResetExtensionOptions();
        ResetScriptState();
        folder.WriteFile("ts_options.cfg", "2,640,0,0,0,0,1,\"abc\xB0" "defgh\"\n");
        ReadExtensionOptions();
        ASSERT_EQ(SendScores(), 1);
        SeedMission(sim, "S9.MIS");
        DetectSimMission();
        UploadAllowed = 1;
        ScriptScore = 1500;
        sim.Routine(host::routine::HostGunShots).SetResult(7);
        sim.Routine(host::routine::HostGunHits).SetResult(3);
        sim.Routine(host::routine::HostMissileShots).SetResult(0);
        sim.Routine(host::routine::HostMissileHits).SetResult(0);
        sim.Routine(host::routine::HostKills).SetResult(12);
        sim.Routine(host::routine::HostMissionClock).SetFloatResult(59.9f);
        ASSERT_TRUE(server.Listening());
        // The board is pointed at the local server only once it is known to be listening.
        SetScoreBoardHost("127.0.0.1", server.Port());
    }
    // Puts back the globals SetUp changed, so later tests do not inherit the local board, short
    // timeouts or an open gate.
    void TearDown() override {
        SetScoreBoardHost("", 0);
        SetHttpTimeouts({});
        UploadAllowed = 0;
        SimMissionId = 0;
    }
    // Zeroes the whole option buffer before copying, so no byte of a longer earlier name remains;
    // raw must be shorter than kUserNameCapacity to keep a terminating zero.
    void SetName(const std::string& raw) {
        std::memset(UserName(), 0, kUserNameCapacity);
        std::memcpy(UserName(), raw.data(), raw.size());
    }
    // The value of one query key of the last request.
    std::string LastValue(const std::string& key) const {
        const auto requests = server.Requests();
        if (requests.empty()) return "<none>";
        const std::string target = requests.back().Target();
        // username is the first query key, after '?'; every other key follows '&'. The last key
        // has no '&' after it, and substr then clamps npos − from to the end of the target.
        const std::string lead = (key == "username" ? "?" : "&") + key + "=";
        const std::size_t at = target.find(lead);
        if (at == std::string::npos) return "<absent>";
        const std::size_t from = at + lead.size();
        return target.substr(from, target.find('&', from) - from);
    }

    sim::SimHost sim;
    TempGameFolder folder{TestName()};
    LocalHttpServer server;
};

TEST_F(UploadScoreTest, SendsTheSampleMissionRequest) {
    // The two arguments are version and ship, sent as version=3 and ship=2.
    UploadScore(3, 2);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine.substr(0, 4), "GET ");
    // check=492467202 is the same sum worked out by hand in CheckWrapsAndCountsHighBytesNegative.
    EXPECT_EQ(requests[0].Target(),
              "/cgi-bin/tessaral_scoreboard.cgi?username=abc%20defgh&score=1500&mission=10&version=3&ship=2"
              "&gunaccuracy=42&missileaccuracy=0&kills=12&missiontime=59&check=492467202");
    EXPECT_EQ(requests[0].Header("User-Agent"), "test");
    // The option keeps the cleaned name; a second upload sends it unchanged.
    EXPECT_STREQ(UserName(), "abc defgh");
    UploadScore(3, 2);
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(server.Requests()[1].Target(), requests[0].Target());
    // Kills were asked for with the argument 0.
    ASSERT_FALSE(sim.Routine(host::routine::HostKills).Calls().empty());
    EXPECT_EQ(sim.Routine(host::routine::HostKills).Calls()[0].args, std::vector<uint32_t>{0});
}

TEST_F(UploadScoreTest, NamesAreSentEscaped) {
    // stored is what the option buffer holds after the upload, and check is computed from that
    // cleaned text, not from the raw name.
    const struct {
        std::string raw;
        std::string sent;
        std::string stored;
    } cases[] = {
        {"a\xB0"
         "b",
         "a%20b", "a b"},
        {"\"100%\"", "100%25", "100%"},
        {"x+y", "x%2by", "x+y"},
        {"R&D", "R%26D", "R&D"},
        {"Ren\xE9", "Ren%e9", "Ren\xE9"},
        {"~Ace!*'()", "%7eAce!*'()", "~Ace!*'()"},
        {"a\tb", "a%09b", "a\tb"},
        {"", "", ""},
        {"\"\"", "", ""},
    };
    for (const auto& c : cases) {
        SetName(c.raw);
        const std::size_t before = server.RequestCount();
        UploadScore(1, 1);
        ASSERT_EQ(server.RequestCount(), before + 1) << c.raw;
        EXPECT_EQ(LastValue("username"), c.sent) << c.raw;
        EXPECT_EQ(std::string(UserName()), c.stored) << c.raw;
        EXPECT_EQ(LastValue("check"), std::to_string(ScoreCheck(c.stored, 1500, 1, 1, 10))) << c.raw;
    }
}

TEST_F(UploadScoreTest, FiguresComeFromTheHost) {
    struct Case {
        uint32_t gunShots, gunHits, missileShots, missileHits;
        float clock;
        const char* gun;
        const char* missile;
        const char* time;
    };
    // Percentages use integer division: 3 of 4 missiles gives 75 and 4 of 4 gives 100. The clock
    // is cut toward zero, so 3600.99 gives 3600 and −2.7 gives −2.
    const Case cases[] = {
        {7, 3, 0, 0, 59.9f, "42", "0", "59"},
        {0, 0, 4, 3, 0.5f, "0", "75", "0"},
        {4, 4, 1, 0, 3600.99f, "100", "0", "3600"},
        {0xffffffffu, 1, 0, 0, -2.7f, "0", "0", "-2"},  // a negative count is no shots
    };
    for (const Case& c : cases) {
        sim.Routine(host::routine::HostGunShots).SetResult(c.gunShots);
        sim.Routine(host::routine::HostGunHits).SetResult(c.gunHits);
        sim.Routine(host::routine::HostMissileShots).SetResult(c.missileShots);
        sim.Routine(host::routine::HostMissileHits).SetResult(c.missileHits);
        sim.Routine(host::routine::HostMissionClock).SetFloatResult(c.clock);
        UploadScore(1, 1);
        EXPECT_EQ(LastValue("gunaccuracy"), c.gun);
        EXPECT_EQ(LastValue("missileaccuracy"), c.missile);
        EXPECT_EQ(LastValue("missiontime"), c.time);
    }
}

TEST_F(UploadScoreTest, NothingIsSentWhenAGateFails) {
    struct Case {
        const char* what;
        int sendScores;
        int32_t mission;
        uint8_t allowed;
    };
    // Each gate alone stops the upload: the send-scores option, a simulator mission id and
    // UploadAllowed. No request, no name cleaning and no host routine call may happen.
    const Case cases[] = {
        {"scores not to be sent", 0, 10, 1},
        {"not a simulator mission", 1, -1, 1},
        {"archive check failed", 1, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetExtensionOptions();
        folder.WriteFile("ts_options.cfg",
                         "2,640,0,0,0,0," + std::to_string(c.sendScores) + ",\"abc\xB0" "defgh\"\n");
        ReadExtensionOptions();
        SimMissionId = c.mission;
        UploadAllowed = c.allowed;
        sim.ClearCalls();
        UploadScore(3, 2);
        EXPECT_EQ(server.RequestCount(), 0u);
        // The name is still raw because cleaning happens only once every gate has passed.
        EXPECT_STREQ(UserName(), "\"abc\xB0" "defgh\"");
        EXPECT_TRUE(sim.Calls().empty()) << "the host was asked for figures";
    }
}

// Three different failures; none may print anything, and even the refused connection stores the
// cleaned name.
TEST_F(UploadScoreTest, FailedRequestsAreSilent) {
    // Refused connection.
    SetScoreBoardHost("127.0.0.1", LocalHttpServer::RefusedPort());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    UploadScore(3, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(UserName(), "abc defgh");

    // HTTP 500.
    LocalHttpServer failing(LocalHttpServer::Mode::Error500);
    SetScoreBoardHost("127.0.0.1", failing.Port());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    UploadScore(3, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(failing.RequestCount(), 1u);

    // A server that does not answer in time: the request is given up.
    LocalHttpServer slow(LocalHttpServer::Mode::Slow, std::chrono::seconds(20));
    SetScoreBoardHost("127.0.0.1", slow.Port());
    // Short limits make the request give up long before the server's 20-second wait ends.
    SetHttpTimeouts({200, 300});
    UploadScore(3, 2);
    EXPECT_EQ(slow.RequestCount(), 1u);
    // HttpGet reports false when a request times out.
    EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(slow.Port()) + "/"));
}

// The response is not read: the request is done once the board's status line is in, however
// much the board would send after it.
TEST_F(UploadScoreTest, ABoardThatFloodsIsLeftAfterItsStatusLine) {
    LocalHttpServer flood(LocalHttpServer::Mode::Flood);
    ASSERT_TRUE(flood.Listening());
    EXPECT_TRUE(HttpGet("http://127.0.0.1:" + std::to_string(flood.Port()) + "/"));
    ASSERT_TRUE(flood.WaitForFloodEnd());
    // Less than a quarter of the flood went out, so the client closed the connection soon after
    // the status line instead of draining the body.
    EXPECT_LT(flood.FloodBytesSent(), LocalHttpServer::kFloodBytes / 4);
}

// A board that sends its answer a byte at a time is given up when the whole request's
// time is over, not when one byte is late.
TEST_F(UploadScoreTest, ABoardThatDripsIsGivenUpInTime) {
    LocalHttpServer drip(LocalHttpServer::Mode::Drip, std::chrono::milliseconds(50));
    ASSERT_TRUE(drip.Listening());
    const HttpTimeouts t{200, 600};
    SetHttpTimeouts(t);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(drip.Port()) + "/"));
    const auto held = std::chrono::steady_clock::now() - start;
    // Not before the total time (a byte every 50 ms keeps every shorter timeout quiet),
    // and near it after: curl looks at its clock at each byte.
    EXPECT_GE(held, std::chrono::milliseconds(t.totalMs));
    EXPECT_LT(held, std::chrono::milliseconds(t.totalMs + 400));
    // The request ran on this thread: nothing is left that would drop the next one.
    EXPECT_FALSE(HttpRequestRunning());
}

}  // namespace
}  // namespace tess
