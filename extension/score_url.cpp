/*
 * Builds the score-board request. It parses and checks a board address and keeps an optional
 * override of the built-in one. It turns a raw user name into a stored form and a percent-escaped
 * URL form, derives the check value from the stored form and the figures, and joins everything
 * into one URL. BuildScoreUrl takes its address from ScoreBoard and its name from CleanUserName; a
 * URL over the capacity is dropped, not cut.
 */
#include "score_url.h"

#include "options.h"

namespace tess {

std::optional<ScoreBoardAddress> ParseScoreBoardAddress(std::string_view text) {
    ScoreBoardAddress a;
    std::string_view host = text;
    // The last colon splits host from port, so a host holding a colon then fails the host check.
    // Without a colon the port stays 80.
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        // At most five digits keep the sum within uint32_t. Example: "a.b:8080" gives port 8080,
        // while "a.b:", "a.b:0" and "a.b:70000" give nothing.
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        uint32_t port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port == 0 || port > 65535) return std::nullopt;
        a.port = static_cast<uint16_t>(port);
    }
    if (!ValidScoreBoardHost(host)) return std::nullopt;
    a.host.assign(host);
    return a;
}

namespace {

// Set only by SetScoreBoardHost; empty means ScoreBoard gives the built-in address.
std::optional<ScoreBoardAddress> boardOverride;

// The characters of a user name that go into the URL as "%" and two hex digits, in the
// order they are tested.
constexpr std::string_view kEscapeSet = "$&+,/:;=?@ <>#%{}|\\~[]`";
// Guards the literal: a lost escape or an extra character changes the count and stops the build.
static_assert(kEscapeSet.size() == 23);

// Besides the set, what a request line cannot carry as it stands: control bytes, DEL and
// bytes of 0x80 and above (the line is not UTF-8 and a server may refuse raw high bytes).
bool UnsafeInRequestLine(uint8_t c) { return c < 0x21 || c == 0x7f || c >= 0x80; }

}  // namespace

bool ValidScoreBoardHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

ScoreBoardAddress ScoreBoard() {
    if (boardOverride) return *boardOverride;
    return ScoreBoardAddress{TESS_SCOREBOARD_HOST, TESS_SCOREBOARD_PORT};
}

void SetScoreBoardHost(std::string_view host, uint16_t port) {
    // A rejected host or port 0 drops any earlier override instead of keeping it.
    if (host.empty() || !ValidScoreBoardHost(host) || port == 0) {
        boardOverride.reset();
        return;
    }
    boardOverride = ScoreBoardAddress{std::string(host), port};
}

CleanedName CleanUserName(std::string_view raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    CleanedName out;
    for (char ch : raw) {
        auto c = static_cast<uint8_t>(ch);
        // The blank mark is mapped before the tests, so it ends up as "%20" in the URL and as a
        // blank in the stored name.
        if (c == SpaceMark) c = ' ';
        if (c == '"') continue;
        // Example: '/' (0x2f) becomes "%2f" and the byte 0xe9 becomes "%e9", while both keep their
        // raw byte in out.name; a double quote reaches neither string.
        if (kEscapeSet.find(static_cast<char>(c)) != std::string_view::npos || UnsafeInRequestLine(c)) {
            out.escaped += '%';
            out.escaped += kHex[c >> 4];
            out.escaped += kHex[c & 0x0f];
        } else {
            out.escaped += static_cast<char>(c);
        }
        out.name += static_cast<char>(c);
    }
    return out;
}

int32_t ScoreCheck(std::string_view cleanedName, int32_t score, int32_t version, int32_t ship, int32_t mission) {
    uint32_t check = static_cast<uint32_t>(ship);
    // Unsigned arithmetic wraps in 32 bits where the signed sum could overflow.
    check += static_cast<uint32_t>(cleanedName.size()) * static_cast<uint32_t>(score);
    check += static_cast<uint32_t>(version);
    check -= static_cast<uint32_t>(mission);
    check += kCheckAddend;
    // Each byte is sign-extended first, so 0xe9 adds -23. Example: name "ab", score 10, version 2,
    // ship 1 and mission 5 give 1 + 2 x 10 + 2 - 5 + 97 + 98 + kCheckAddend = kCheckAddend + 213.
    for (char c : cleanedName) check += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
    return static_cast<int32_t>(check);
}

std::optional<std::string> BuildScoreUrl(const ScoreBoardAddress& board, const CleanedName& name,
                                         const ScoreFigures& figures) {
    std::string url = "http://" + board.host;
    // Port 80 is left out of the URL; any other port is written after a colon.
    if (board.port != 80) url += ":" + std::to_string(board.port);
    url += kScoreBoardPath;
    url += "?username=";
    url += name.escaped;
    const int32_t check =
        ScoreCheck(name.name, figures.score, figures.version, figures.ship, figures.mission);
    const struct {
        const char* key;
        int32_t value;
    } keys[] = {{"&score=", figures.score},
                {"&mission=", figures.mission},
                {"&version=", figures.version},
                {"&ship=", figures.ship},
                {"&gunaccuracy=", figures.gunAccuracy},
                {"&missileaccuracy=", figures.missileAccuracy},
                {"&kills=", figures.kills},
                {"&missiontime=", figures.missionTime},
                {"&check=", check}};
    for (const auto& k : keys) {
        url += k.key;
        url += std::to_string(k.value);
    }
    // The length is tested only after the whole URL is built, so an over-long name drops the
    // upload instead of truncating the URL.
    if (url.size() > kScoreUrlCapacity - 1) return std::nullopt;
    return url;
}

}  // namespace tess
