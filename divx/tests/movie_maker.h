// Test movies: pictures encoded with libavcodec's own MPEG-4 encoder (no B-frames)
// and laid out as the game's movie files, a sequence of {u32 length, frame bytes}.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace movietest {

struct Bgr {
    uint8_t b, g, r;
};

// A top-down picture of packed blue-green-red pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;

    Bgr At(int x, int y) const {
        const uint8_t* p = bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

Picture MakePicture(int width, int height, const std::function<Bgr(int x, int y)>& pixel);

// A smooth test picture that differs from frame to frame: gradients that shift with
// the index and a bright square whose position encodes it.
Picture PatternFrame(int width, int height, int index);

// One compressed frame per picture; the first carries the stream headers.
std::vector<std::vector<uint8_t>> EncodeMpeg4(const std::vector<Picture>& pictures, int quantizer = 2);

// The movie file: each frame as a little-endian u32 length and its bytes.
std::string MovieFileBytes(const std::vector<std::vector<uint8_t>>& frames);

// Little-endian u32 as four bytes (for building damaged movies).
std::string U32Bytes(uint32_t v);

// libavcodec's MPEG-4 decoder and sws_scale used directly, the yardstick for the decoder
// module: each packet decoded and converted at 1:1 to bottom-up BGR24 rows (default
// bilinear flags, negative destination stride).
class RawDecoder {
public:
    RawDecoder(int width, int height);
    ~RawDecoder();
    RawDecoder(const RawDecoder&) = delete;
    RawDecoder& operator=(const RawDecoder&) = delete;

    // Decodes one packet; with `bmp` the picture goes there (height rows of width pixels,
    // bottom row first). True when a picture came out.
    bool Decode(const std::vector<uint8_t>& packet, uint8_t* bmp);

private:
    struct State;
    State* state_;
};

// Mean absolute difference per channel of two same-size pictures.
double MeanAbsDiff(const Picture& a, const Picture& b);

}  // namespace movietest
