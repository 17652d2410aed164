// The file digest (MD5 of the archive, masked and written as text) and the check that
// the simulator archive is in force and unchanged, which gates the score upload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

// ---- MD5 -----------------------------------------------------------------------------

using Md5Bytes = std::array<uint8_t, 16>;

class Md5Digest {
public:
    Md5Digest() { Init(); }
    void Init();
    void Update(const void* data, std::size_t length);
    // Pads, appends the bit count and gives the four chaining words as little-endian bytes.
    Md5Bytes Final();

private:
    void Transform(const uint8_t block[64]);

    uint32_t state_[4] = {};
    uint64_t bitCount_ = 0;
    uint8_t buffer_[64] = {};
};

// ---- Digest of a file ------------------------------------------------------------------

inline constexpr int kDigestDone = 0;
inline constexpr int kDigestCannotOpen = 2;
inline constexpr int kDigestReadError = 3;

inline constexpr std::size_t kDigestTextSize = 33;  // 32 hex digits and the NUL

// The MD5 of the file's raw bytes, read in blocks of 1024. 0 done; 2 the file cannot be
// opened (a line naming it goes to the standard output); 3 a read error or a failed
// close (no digest is written).
int DigestFile(std::string_view fileName, Md5Bytes& digest);

// DigestFile, then the masked digest as 32 lower-case hex digits and a NUL. The text is
// written only when the result is 0.
int DigestFileText(std::string_view fileName, char (&text)[kDigestTextSize]);

// The mask applied to the digest bytes before they are written as text.
inline constexpr uint8_t kDigestMaskMultiplier = 0x3b;
inline constexpr uint8_t kDigestMaskAddend = 0xa5;
constexpr uint8_t DigestMaskByte(unsigned i) {
    return static_cast<uint8_t>(kDigestMaskMultiplier * i + kDigestMaskAddend);
}

// ---- The simulator-archive check ------------------------------------------------------

inline constexpr const char* kSimArchiveName = "tess_sim.tre";

// 1 once CheckSimArchive has passed every test, else 0 (0 at load).
extern uint8_t UploadAllowed;

// The digest text of the shipped simulator archive (the CMake setting TESS_SIM_DIGEST).
std::string_view ExpectedSimDigest();
// Tests build their own archive and name its digest here; an empty text restores the
// built-in value.
void SetExpectedSimDigest(std::string_view text);

// UploadAllowed := 1 only when tess_sim.tre was registered last, strictly above every
// other archive's priority and at priority 0 or more, the folder-file filter is
// installed and the file's digest text matches the expected one.
void CheckSimArchive();

}  // namespace tess
