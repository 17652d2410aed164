/*
 * Builds test movies and a reference decoder on libavcodec and libswscale. MakePicture and
 * PatternFrame produce top-down BGR pictures; EncodeMpeg4 turns each into YUV420P with sws_scale
 * and encodes it with the MPEG-4 encoder at a fixed quantizer, one packet per picture;
 * MovieFileBytes lays packets out with U32Bytes length prefixes. RawDecoder keeps a decoder
 * context and a cached scaler across Decode calls, so packets must be fed in stream order.
 */
#include "movie_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace movietest {

Picture MakePicture(int width, int height, const std::function<Bgr(int x, int y)>& pixel) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Bgr c = pixel(x, y);
            // Row-major and top-down: byte offset (y*width+x)*3, blue first.
            uint8_t* d = p.bgr.data() + (static_cast<size_t>(y) * width + x) * 3;
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
        }
    return p;
}

// The square's corner is index*37 mod (width-32) and index*23 mod (height-32); for 96x72 and index
// 3 that is x 47, y 29. std::max keeps the modulus at least 1 for sides of 32 or less.
Picture PatternFrame(int width, int height, int index) {
    const int side = 32;
    const int sx = (index * 37) % std::max(1, width - side);
    const int sy = (index * 23) % std::max(1, height - side);
    return MakePicture(width, height, [&](int x, int y) {
        if (x >= sx && x < sx + side && y >= sy && y < sy + side) return Bgr{240, 240, 240};
        // Blue follows x, green follows y, red follows the index, so indices 0 and 5 share a red
        // of 40.
        return Bgr{static_cast<uint8_t>(40 + (x * 160) / width), static_cast<uint8_t>(40 + (y * 160) / height),
                   static_cast<uint8_t>(40 + (index * 40) % 200)};
    });
}

std::vector<std::vector<uint8_t>> EncodeMpeg4(const std::vector<Picture>& pictures, int quantizer) {
    std::vector<std::vector<uint8_t>> out;
    // An empty list gives no packets and opens no encoder.
    if (pictures.empty()) return out;
    const int w = pictures.front().width, h = pictures.front().height;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) throw std::runtime_error("no MPEG-4 encoder");
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    ctx->time_base = AVRational{1, 15};
    ctx->framerate = AVRational{15, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // Without B-frames each picture comes out as its own packet in display order.
    ctx->max_b_frames = 0;
    ctx->gop_size = 12;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * quantizer;
    ctx->thread_count = 1;
    if (avcodec_open2(ctx, codec, nullptr) < 0) throw std::runtime_error("cannot open MPEG-4 encoder");

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    AVPacket* pkt = av_packet_alloc();
    // Packets are copied out because pkt is reused and unreferenced after each one.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    int64_t pts = 0;
    for (const Picture& p : pictures) {
        if (p.width != w || p.height != h) throw std::runtime_error("pictures differ in size");
        // Ensures the frame's buffers are not still held by the encoder before sws_scale
        // overwrites them.
        av_frame_make_writable(frame);
        const uint8_t* src[4] = {p.bgr.data(), nullptr, nullptr, nullptr};
        int srcStride[4] = {w * 3, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, h, frame->data, frame->linesize);
        frame->pts = pts++;
        frame->quality = ctx->global_quality;
        if (avcodec_send_frame(ctx, frame) < 0) throw std::runtime_error("encoding failed");
        drain();
    }
    // A null frame flushes the encoder; drain then collects anything still held.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    sws_freeContext(sws);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    // Tests index frames[i] against pictures[i], so any other count is an error.
    if (out.size() != pictures.size()) throw std::runtime_error("encoder did not give one packet per picture");
    return out;
}

std::string U32Bytes(uint32_t v) {
    std::string s(4, '\0');
    // Little-endian: 0x01020304 becomes bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string MovieFileBytes(const std::vector<std::vector<uint8_t>>& frames) {
    std::string s;
    for (const auto& f : frames) {
        s += U32Bytes(static_cast<uint32_t>(f.size()));
        s.append(reinterpret_cast<const char*>(f.data()), f.size());
    }
    return s;
}

double MeanAbsDiff(const Picture& a, const Picture& b) {
    // Mismatched or empty pictures give 1e9 so any EXPECT_LT threshold fails.
    if (a.width != b.width || a.height != b.height || a.bgr.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.bgr.size(); ++i) sum += std::abs(int(a.bgr[i]) - int(b.bgr[i]));
    return sum / static_cast<double>(a.bgr.size());
}

struct RawDecoder::State {
    int width = 0;
    int height = 0;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
};

// width and height are the output size; the stream headers in the first packet set the decoded
// size.
RawDecoder::RawDecoder(int width, int height) : state_(new State) {
    state_->width = width;
    state_->height = height;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec) throw std::runtime_error("no MPEG-4 decoder");
    state_->context = avcodec_alloc_context3(codec);
    state_->context->width = width;
    state_->context->height = height;
    state_->context->thread_count = 1;
    // Asks for pictures without reordering delay so each packet's frame is returned by the same
    // Decode.
    state_->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(state_->context, codec, nullptr) < 0) throw std::runtime_error("cannot open MPEG-4 decoder");
    state_->packet = av_packet_alloc();
    state_->frame = av_frame_alloc();
}

RawDecoder::~RawDecoder() {
    sws_freeContext(state_->scaler);
    av_frame_free(&state_->frame);
    av_packet_free(&state_->packet);
    avcodec_free_context(&state_->context);
    delete state_;
}

bool RawDecoder::Decode(const std::vector<uint8_t>& bits, uint8_t* bmp) {
    State& s = *state_;
    // The packet gets its own copy of the bytes because the input vector is const.
    if (av_new_packet(s.packet, static_cast<int>(bits.size())) < 0) return false;
    std::copy(bits.begin(), bits.end(), s.packet->data);
    const int sent = avcodec_send_packet(s.context, s.packet);
    av_packet_unref(s.packet);
    if (sent < 0) return false;
    bool got = false;
    while (avcodec_receive_frame(s.context, s.frame) == 0) {
        if (bmp) {
            // The scaler is rebuilt only when the frame size or format changes, scaling from the
            // decoded size to width x height.
            s.scaler = sws_getCachedContext(s.scaler, s.frame->width, s.frame->height,
                                            static_cast<AVPixelFormat>(s.frame->format), s.width, s.height,
                                            AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // Starting at the last row with a negative stride writes rows bottom-up: for 320x240
            // the first row lands at byte 239*960.
            uint8_t* dst[4] = {bmp + static_cast<size_t>(s.height - 1) * s.width * 3, nullptr, nullptr, nullptr};
            int dstStride[4] = {-s.width * 3, 0, 0, 0};
            // Only a call that wrote all s.height rows counts; with several frames from one
            // packet, the last decides.
            got = sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.frame->height, dst, dstStride) ==
                  s.height;
        } else {
            // Without bmp any decoded frame counts as a picture.
            got = true;
        }
        av_frame_unref(s.frame);
    }
    return got;
}

}  // namespace movietest
