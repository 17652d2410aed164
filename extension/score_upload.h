// Sending a simulator score: the host's figures and one request through the HTTP client.
#pragma once

#include <cstdint>
#include <string>

namespace tess {

// Hits x 100 / shots, truncated; 0 without shots.
int32_t AccuracyPercent(int32_t hits, int32_t shots);

// How often an accuracy asks the host's shot counter: the script operation once; the
// upload once for the test and again for the division.
enum class ShotQueries { Once, Twice };

// AccuracyPercent of the host's counters: shots first (0 when below 1), then hits.
int32_t HostAccuracy(uint32_t (*shots)(), uint32_t (*hits)(), ShotQueries queries);

// Sends the request and ignores the answer; true when a response arrived.
bool SendScoreRequest(const std::string& url);

// When scores may be sent, the mission is a simulator mission and the archive check
// passed: cleans the user name in place and sends one GET to the score board. Every
// failure is silent.
void UploadScore(int32_t version, int32_t ship);

}  // namespace tess
