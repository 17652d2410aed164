// The score-board request: its address, the cleaned and escaped user name, the check
// value and the whole URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tess {

// The request URL fits in 1023 characters; a longer one is not sent.
inline constexpr std::size_t kScoreUrlCapacity = 1024;
inline constexpr const char* kScoreBoardPath = "/cgi-bin/tessaral_scoreboard.cgi";

// The build sets the board's address (CMake cache settings of the same names); the default
// names no reachable server.
#ifndef TESS_SCOREBOARD_HOST
#define TESS_SCOREBOARD_HOST "scoreboard.tessaral.invalid"
#endif
#ifndef TESS_SCOREBOARD_PORT
#define TESS_SCOREBOARD_PORT 80
#endif

// Added into the check value of every upload.
inline constexpr uint32_t kCheckAddend = 0x1d5a3c07u;

struct ScoreBoardAddress {
    std::string host;
    uint16_t port = 80;
};

// The built-in address, unless SetScoreBoardHost chose another. The library a player
// installs reads no environment; only the builds for tests and the demo redirect it.
ScoreBoardAddress ScoreBoard();
// For tests and the demo: an empty host goes back to the built-in address.
void SetScoreBoardHost(std::string_view host, uint16_t port);
// "host" or "host:port" (host as ValidScoreBoardHost takes it, port 1 to 65535), else nothing.
std::optional<ScoreBoardAddress> ParseScoreBoardAddress(std::string_view text);
// True for a host name the URL may carry (letters, digits, '.', '-'; 1 to 253 characters).
bool ValidScoreBoardHost(std::string_view host);

// The cleaned user name and its URL form: the blank mark becomes a blank, double quotes
// go, and in the URL each of the 23 characters $ & + , / : ; = ? @ blank < > # % { } | \ ~
// [ ] ` and every byte a request line cannot carry raw (below 0x21, 0x7F, 0x80 and above)
// is "%" and two lower-case hex digits; every other byte (letters, digits, ! * ' ( ) - . _
// " and so on) is sent as it is.
struct CleanedName {
    std::string name;
    std::string escaped;
};
CleanedName CleanUserName(std::string_view raw);

// The check value: ship + length x score + version - mission + kCheckAddend + the sum
// of the name's bytes as signed 8-bit values, wrapping in 32 bits.
int32_t ScoreCheck(std::string_view cleanedName, int32_t score, int32_t version, int32_t ship, int32_t mission);

// The figures of one upload.
struct ScoreFigures {
    int32_t score = 0;
    int32_t mission = 0;
    int32_t version = 0;
    int32_t ship = 0;
    int32_t gunAccuracy = 0;
    int32_t missileAccuracy = 0;
    int32_t kills = 0;
    int32_t missionTime = 0;
};

// The whole URL, or nothing when it would not fit in kScoreUrlCapacity - 1 characters.
std::optional<std::string> BuildScoreUrl(const ScoreBoardAddress& board, const CleanedName& name,
                                         const ScoreFigures& figures);

}  // namespace tess
