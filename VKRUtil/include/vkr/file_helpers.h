// Small file and text helpers of the utility library.
#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>

namespace vkr {

// True when the file (a game-folder name) is a regular file that can be opened for
// reading. Nothing stays open afterwards.
bool IsFileReadable(const std::string& fileName);

// path := dir + "/" + path; no separator is removed or doubled.
void PrependPath(std::string& path, const std::string& dir);

// Reads words until one that is exactly "*/" has been read, or the stream ends.
void SkipComment(std::istream& stream);

// Table-driven reflected CRC update over a NUL-terminated text, starting from 0 and
// without final inversion. A null text hashes to 0.
uint32_t StringHash(const char* text, std::span<const uint32_t, 256> table);

}  // namespace vkr
