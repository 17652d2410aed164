// The simulator-archive check's digest over 1 MiB against libavutil's MD5 over the same
// bytes; the two digests are compared.
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

#include "side_by_side.h"
#include "sim_check.h"

int main() {
    std::vector<uint8_t> data(size_t{1} << 20);
    // Truncated to a byte, i × 31 alone would repeat every 256 bytes; the i / 4099 term shifts the
    // pattern every 4099 bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 4099);
    tess::Md5Bytes ours{};
    uint8_t theirs[16] = {};
    auto digest = [&] {
        tess::Md5Digest md5;
        md5.Update(data.data(), data.size());
        ours = md5.Final();
    };
    auto library = [&] { av_md5_sum(theirs, data.data(), data.size()); };
    // Passes 0 for the goal: the row is a figure only.
    tess::bench::PrintRow("MD5 of 1 MiB vs libavutil av_md5_sum", tess::bench::CompareCpu(digest, library, 15, 20.0),
                          0);
    tess::bench::PrintNote("the archive check's own digest against a library's; it runs once per start");
    // The check comes after timing, comparing the digests from the last run of each side.
    for (size_t i = 0; i < 16; ++i) {
        if (ours[i] != theirs[i]) {
            std::fprintf(stderr, "the digests differ\n");
            return 1;
        }
    }
    return 0;
}
