// One blocking HTTP GET whose response is not read: the score board's transport.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

// The agent name every request carries.
inline constexpr const char* kHttpUserAgent = "test";

// A dead network must not hold the game thread for long.
inline constexpr long kHttpConnectTimeoutMs = 3000;
inline constexpr long kHttpTotalTimeoutMs = 5000;

struct HttpTimeouts {
    long connectMs = kHttpConnectTimeoutMs;
    long totalMs = kHttpTotalTimeoutMs;
};

// Sends GET url directly (no proxy) and discards whatever comes back. True when a
// response arrived (any status); false for every failure. Never throws.
bool HttpGet(const std::string& url);

// True while a request that HttpGet stopped waiting for still runs in the background
// (Windows, where the request has a thread of its own); HttpGet drops requests meanwhile.
// Always false where the request runs on the calling thread.
bool HttpRequestRunning();

// The timeouts HttpGet uses (tests shorten them).
HttpTimeouts GetHttpTimeouts();
void SetHttpTimeouts(HttpTimeouts timeouts);

}  // namespace tess
