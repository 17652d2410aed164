/*
 * Gathers a simulator mission's figures from the script state and the host's counters, cleans the
 * stored user name in place, builds the score-board URL and sends it once. The accuracy helpers
 * are also used by the script operations, which ask the shot counter only once instead of twice.
 */
#include "score_upload.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "host/routines.h"
#include "http_client.h"
#include "options.h"
#include "score_url.h"
#include "script_state.h"
#include "sim_check.h"
#include "sim_mission.h"

namespace tess {

namespace {

// A float count of seconds as whole seconds toward zero, kept inside the int range.
int32_t WholeSeconds(float t) {
    // NaN has no integer value, so it counts as 0. The bounds are tested as floats because
    // 2147483647.0f rounds up to 2^31. Example: 12.9 gives 12 and -3.7 gives -3.
    if (std::isnan(t)) return 0;
    if (t >= 2147483647.0f) return INT32_MAX;
    if (t <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

int32_t AccuracyPercent(int32_t hits, int32_t shots) {
    if (shots < 1) return 0;
    // The 64-bit product keeps hits x 100 from overflowing; example: 7 hits of 9 shots give 700 /
    // 9 = 77.
    return static_cast<int32_t>(static_cast<int64_t>(hits) * 100 / shots);
}

int32_t HostAccuracy(uint32_t (*shots)(), uint32_t (*hits)(), ShotQueries queries) {
    const auto first = static_cast<int32_t>(shots());
    if (first < 1) return 0;
    const auto h = static_cast<int32_t>(hits());
    // With Twice the divisor is the counter's second reading, not the one tested above.
    return AccuracyPercent(h, queries == ShotQueries::Twice ? static_cast<int32_t>(shots()) : first);
}

bool SendScoreRequest(const std::string& url) { return HttpGet(url); }

void UploadScore(int32_t version, int32_t ship) {
    if (SendScores() == 0 || SimMissionId <= -1 || UploadAllowed == 0) return;

    char* userName = UserName();
    // strnlen stops after kUserNameCapacity - 1 bytes, so a buffer without a NUL is not read past
    // that.
    const CleanedName name = CleanUserName(std::string_view(userName, strnlen(userName, kUserNameCapacity - 1)));
    // The cleaned form replaces the option's name; later uploads send it unchanged.
    std::memset(userName, 0, kUserNameCapacity);
    // The memset and a copy of at most kUserNameCapacity - 1 bytes leave the buffer
    // NUL-terminated.
    std::memcpy(userName, name.name.data(), std::min(name.name.size(), kUserNameCapacity - 1));

    ScoreFigures figures;
    figures.score = ScriptScore;
    figures.mission = SimMissionId;
    figures.version = version;
    figures.ship = ship;
    figures.gunAccuracy = HostAccuracy(&host::HostGunShots, &host::HostGunHits, ShotQueries::Twice);
    figures.missileAccuracy =
        HostAccuracy(&host::HostMissileShots, &host::HostMissileHits, ShotQueries::Twice);
    figures.kills = static_cast<int32_t>(host::HostKills());
    figures.missionTime = WholeSeconds(host::HostMissionClock());

    const std::optional<std::string> url = BuildScoreUrl(ScoreBoard(), name, figures);
    if (!url) return;
    // The score board's answer, or its absence, changes nothing in the game.
    (void)SendScoreRequest(*url);
}

}  // namespace tess
