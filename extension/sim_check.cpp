/*
 * Computes an MD5 digest of a file's bytes and uses it to decide whether the score upload is
 * allowed. Md5Digest collects input in a 64-byte buffer through Update, runs Transform on each
 * full block, and Final pads the data and appends the bit length before giving the chaining words
 * as bytes. DigestFile streams a file through one digest, and DigestFileText masks each byte with
 * DigestMaskByte and writes it as hex. CheckSimArchive sets UploadAllowed from SimArchivePasses,
 * which tests the archive registry and the folder-filter call operand, then compares the digest
 * text with ExpectedSimDigest, which tests can replace through expectedOverride.
 */
#include "sim_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archives.h"
#include "folder_filter.h"
#include "host/memory.h"
#include "tess/game_files.h"
#include "tess/text_case.h"

#ifndef TESS_SIM_DIGEST
// Masked digest of the simulator archive that ships with the game: the CMake cache
// setting of that name.
#error "TESS_SIM_DIGEST is set by the build"
#endif

namespace tess {

// ---- MD5 -----------------------------------------------------------------------------

namespace {

// The standard MD5 starting chaining words; Init copies them, so calling Init again restarts the
// digest.
constexpr uint32_t kMd5Init[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per-step shift amounts and the sine-derived constants of the four rounds.
constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Callers pass only kShift values (4..23), so n is never 0, where x >> 32 would be undefined.
constexpr uint32_t RotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5Digest::Init() {
    std::memcpy(state_, kMd5Init, sizeof state_);
    bitCount_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

// Reads the block as sixteen little-endian words, runs 64 steps in four rounds of sixteen, each
// round with its own mixing function and word order g, then adds the results into the chaining
// words; for example, step 17 uses word (5*17+1)%16 = 6.
void Md5Digest::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f;
        unsigned g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5Digest::Update(const void* data, std::size_t length) {
    const auto* in = static_cast<const uint8_t*>(data);
    // Bytes already waiting in buffer_ from earlier calls, taken from the count before it grows;
    // after 100 bytes in total, 36 are waiting.
    std::size_t used = static_cast<std::size_t>((bitCount_ / 8) % 64);
    bitCount_ += static_cast<uint64_t>(length) * 8;
    while (length > 0) {
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(buffer_ + used, in, take);
        used += take;
        in += take;
        length -= take;
        if (used == 64) {
            Transform(buffer_);
            used = 0;
        }
    }
}

Md5Bytes Md5Digest::Final() {
    // Taken before padding, because the Update calls below add the pad and length bytes to
    // bitCount_.
    const uint64_t bits = bitCount_;
    uint8_t pad[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>((bits / 8) % 64);
    // With the 8-byte length added, the total ends on a block boundary; 36 bytes used gives 20 pad
    // bytes (36+20+8 = 64), and 60 used gives 60 pad bytes (60+60+8 = 128).
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(pad, padLength);
    uint8_t length[8];
    // The original message length in bits, least significant byte first.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(length, 8);
    Md5Bytes out{};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) out[4 * w + i] = static_cast<uint8_t>(state_[w] >> (8 * i));
    return out;
}

// ---- Digest of a file ------------------------------------------------------------------

int DigestFile(std::string_view fileName, Md5Bytes& digest) {
    const std::string name(fileName);
    GameFile file = OpenGameFile(name, "rb");
    if (!file) {
        const int error = errno;
        std::printf("Error: FileName='%s' -- %s\n", name.c_str(), std::strerror(error));
        std::fflush(stdout);
        return kDigestCannotOpen;
    }
    Md5Digest md5;
    uint8_t block[1024];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) != 0) md5.Update(block, got);
    // A read error or a failing close gives 3, even though every byte that was read has been
    // hashed, and digest is left unchanged.
    const bool readError = std::ferror(file.get()) != 0;
    const bool closeError = std::fclose(file.release()) != 0;
    if (readError || closeError) return kDigestReadError;
    digest = md5.Final();
    return kDigestDone;
}

int DigestFileText(std::string_view fileName, char (&text)[kDigestTextSize]) {
    Md5Bytes digest{};
    const int result = DigestFile(fileName, digest);
    if (result != kDigestDone) return result;
    for (unsigned i = 0; i < digest.size(); ++i)
        std::snprintf(text + 2 * i, 3, "%2.2x", static_cast<unsigned>(digest[i] ^ DigestMaskByte(i)));
    text[32] = '\0';
    return result;
}

// ---- The simulator-archive check ------------------------------------------------------

uint8_t UploadAllowed = 0;

namespace {

std::string expectedOverride;

// The first record with the highest priority of 0 or more; -1 when no record has one.
int FirstHighestPriority(const ArchiveRegistry& registry) {
    // The strict comparison keeps the earliest record among equal priorities, so priorities 1, 3,
    // 3 give index 1, and a tie with the last record makes the check fail.
    int best = -1;
    for (int i = 0; i < registry.archiveCount; ++i) {
        const int32_t p = registry.records[static_cast<std::size_t>(i)].priority;
        if (p < 0) continue;
        if (best < 0 || p > registry.records[static_cast<std::size_t>(best)].priority) best = i;
    }
    return best;
}

bool FolderFilterInstalled() {
    // The call's rel32 operand plus the address after the call gives its target; the filter counts
    // as installed only when the call no longer leads to the host's own folder-open routine.
    const auto rel = static_cast<int32_t>(host::Memory().Read32(kFolderOpenCallOperand));
    const host::Addr target = kFolderOpenCallReturn + static_cast<uint32_t>(rel);
    return target != kHostOpenFolderFile;
}

bool SimArchivePasses() {
    const ArchiveRegistry& registry = Archives();
    const int count = registry.archiveCount;
    // Keeps last inside the records array.
    if (count <= 0 || count > kMaxArchives) return false;
    const int last = count - 1;
    const ArchiveRecord& record = registry.records[static_cast<std::size_t>(last)];
    // The stored path may fill its array with no NUL, so strnlen bounds it.
    const std::string_view path(record.path, strnlen(record.path, kArchivePathSize));
    if (!EqualNoCase(path, kSimArchiveName)) return false;
    if (FirstHighestPriority(registry) != last) return false;
    if (!FolderFilterInstalled()) return false;
    char text[kDigestTextSize] = {};
    if (DigestFileText(kSimArchiveName, text) != kDigestDone) return false;
    // Only the 32 hex digits are compared, ignoring letter case.
    return EqualNoCase(std::string_view(text, 32), ExpectedSimDigest());
}

}  // namespace

std::string_view ExpectedSimDigest() {
    // An empty override means the value set by the build is used.
    if (!expectedOverride.empty()) return expectedOverride;
    return TESS_SIM_DIGEST;
}

void SetExpectedSimDigest(std::string_view text) { expectedOverride.assign(text); }

// Each call recomputes the result, so a later failing check sets UploadAllowed back to 0.
void CheckSimArchive() { UploadAllowed = SimArchivePasses() ? 1 : 0; }

}  // namespace tess
