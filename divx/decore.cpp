// decore over libavcodec's MPEG-4 Visual decoder. Each handle owns one decoder; a
// frame call decodes one packet and, when a picture comes out, writes it as packed
// blue-green-red rows, bottom row first, at the size the handle was initialised with.
#include "divx/decore.h"

#include "yuv_to_bgr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

struct Decoder {
    bool used = false;
    uint32_t handle = 0;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t postprocLevel = 0;
};

// A host plays one movie at a time; a few handles leave room for tools and tests.
std::array<Decoder, 4> decoders;

Decoder* FindDecoder(uint32_t handle) {
    for (Decoder& d : decoders)
        if (d.used && d.handle == handle) return &d;
    return nullptr;
}

void Release(Decoder& d) {
    sws_freeContext(d.scaler);
    av_frame_free(&d.frame);
    av_packet_free(&d.packet);
    avcodec_free_context(&d.context);
    d = Decoder();
}

bool SizeSupported(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= DEC_MAX_DIM && h <= DEC_MAX_DIM; }

uint32_t Saturate(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, INT32_MAX)); }

// The memory a decoder of this kind needs for a frame size: two reference pictures
// in 4:2:0 with a 32-pixel edge all round, the 24-bit display picture, a compressed
// frame at most as large as the raw 4:2:0 picture, and fixed state and tables.
int MemoryReqs(const DecParam* param, DecMemReqs* reqs) {
    if (!param || !reqs) return DEC_BAD_ARGUMENT;
    uint64_t w = static_cast<uint64_t>(std::max<int32_t>(param->x_dim, 0));
    uint64_t h = static_cast<uint64_t>(std::max<int32_t>(param->y_dim, 0));
    uint64_t edged = (w + 64) * (h + 64) * 3 / 2;
    reqs->mp4_edged_ref_buffers_size = Saturate(edged);
    reqs->mp4_edged_forward_buffers_size = Saturate(edged);
    reqs->mp4_display_buffers_size = Saturate(w * h * 3);
    reqs->mp4_state_size = 16384;
    reqs->mp4_tables_size = 65536;
    reqs->mp4_stream_size = Saturate(w * h * 3 / 2 + 4096);
    return SizeSupported(param->x_dim, param->y_dim) ? DEC_OK : DEC_BAD_FORMAT;
}

int Init(uint32_t handle, const DecParam* param) {
    if (!param) return DEC_BAD_ARGUMENT;
    if (!SizeSupported(param->x_dim, param->y_dim) || param->output_format != DEC_RGB24) return DEC_BAD_FORMAT;
    Decoder* d = FindDecoder(handle);
    if (d) {
        Release(*d);  // a new movie under the same handle starts from a fresh decoder
    } else {
        auto it = std::find_if(decoders.begin(), decoders.end(), [](const Decoder& x) { return !x.used; });
        if (it == decoders.end()) return DEC_MEMORY;
        d = &*it;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec) return DEC_MEMORY;
    d->context = avcodec_alloc_context3(codec);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->context || !d->packet || !d->frame) {
        Release(*d);
        return DEC_MEMORY;
    }
    d->context->width = param->x_dim;
    d->context->height = param->y_dim;
    // One thread and low delay: every packet gives its picture at once.
    d->context->thread_count = 1;
    d->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(d->context, codec, nullptr) < 0) {
        Release(*d);
        return DEC_MEMORY;
    }
    d->used = true;
    d->handle = handle;
    d->width = param->x_dim;
    d->height = param->y_dim;
    return DEC_OK;
}

// The rows go out bottom-up straight into the caller's picture through a negative stride,
// so no second copy turns them over. A 4:2:0 picture of the handle's size (what MPEG-4
// Visual decodes to) takes the module's own conversion; anything else goes through swscale
// (default bilinear flags; at 1:1 it takes its direct YUV-to-RGB path).
bool ConvertPicture(Decoder& d, const AVFrame& f, uint8_t* bmp, uint32_t stride) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(stride) * 3;
    uint8_t* bottom = bmp + static_cast<ptrdiff_t>(d.height - 1) * rowBytes;
    if (f.format == AV_PIX_FMT_YUV420P && f.width == d.width && f.height == d.height) {
        const divx::Planes420 planes{{f.data[0], f.data[1], f.data[2]}, {f.linesize[0], f.linesize[1], f.linesize[2]}};
        divx::Yuv420ToBgr(planes, d.width, d.height, bottom, -rowBytes);
        return true;
    }
    d.scaler = sws_getCachedContext(d.scaler, f.width, f.height, static_cast<AVPixelFormat>(f.format), d.width,
                                    d.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.scaler) return false;
    uint8_t* dst[4] = {bottom, nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(-rowBytes), 0, 0, 0};
    return sws_scale(d.scaler, f.data, f.linesize, 0, f.height, dst, dstStride) == d.height;
}

int DecodeFrame(uint32_t handle, const DecFrame* request) {
    if (!request) return DEC_BAD_ARGUMENT;
    Decoder* d = FindDecoder(handle);
    if (!d) return DEC_BAD_ARGUMENT;
    if (request->length < 0 || (request->length > 0 && !request->bitstream)) return DEC_BAD_ARGUMENT;
    // A row step must fit swscale's int stride.
    if (request->render_flag && (!request->bmp || request->stride < static_cast<uint32_t>(d->width) ||
                                 request->stride > static_cast<uint32_t>(INT32_MAX / 3)))
        return DEC_BAD_ARGUMENT;
    if (request->length == 0) return DEC_OK;

    // libavcodec reads past the end of its input, so the frame goes into a padded packet.
    if (av_new_packet(d->packet, request->length) < 0) return DEC_MEMORY;
    std::memcpy(d->packet->data, request->bitstream, static_cast<size_t>(request->length));
    int sent = avcodec_send_packet(d->context, d->packet);
    av_packet_unref(d->packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return DEC_BAD_FORMAT;

    // Without a picture the caller's buffer keeps the previous one.
    while (avcodec_receive_frame(d->context, d->frame) == 0) {
        if (request->render_flag) ConvertPicture(*d, *d->frame, static_cast<uint8_t*>(request->bmp), request->stride);
        av_frame_unref(d->frame);
    }
    return sent < 0 ? DEC_BAD_FORMAT : DEC_OK;
}

int SetOutput(uint32_t handle, const DecParam* param) {
    if (!param) return DEC_BAD_ARGUMENT;
    if (!FindDecoder(handle)) return DEC_BAD_ARGUMENT;
    return param->output_format == DEC_RGB24 ? DEC_OK : DEC_BAD_FORMAT;
}

// libavcodec's MPEG-4 decoder has no post-processing of its own; the level is kept.
int SetPostProc(uint32_t handle, const DecSet* set) {
    if (!set) return DEC_BAD_ARGUMENT;
    Decoder* d = FindDecoder(handle);
    if (!d) return DEC_BAD_ARGUMENT;
    d->postprocLevel = std::clamp<int32_t>(set->postproc_level, 0, 100);
    return DEC_OK;
}

}  // namespace

extern "C" int decore(uint32_t handle, uint32_t option, void* parameter1, void* parameter2) {
    switch (option) {
    case DEC_OPT_FRAME:
        return DecodeFrame(handle, static_cast<const DecFrame*>(parameter1));
    case DEC_OPT_MEMORY_REQS:
        return MemoryReqs(static_cast<const DecParam*>(parameter1), static_cast<DecMemReqs*>(parameter2));
    case DEC_OPT_INIT:
        return Init(handle, static_cast<const DecParam*>(parameter1));
    case DEC_OPT_RELEASE:
        if (Decoder* d = FindDecoder(handle)) {
            Release(*d);
            return DEC_OK;
        }
        return DEC_BAD_ARGUMENT;
    case DEC_OPT_SETPP:
        return SetPostProc(handle, static_cast<const DecSet*>(parameter1));
    case DEC_OPT_SETOUT:
        return SetOutput(handle, static_cast<const DecParam*>(parameter1));
    default:
        return DEC_BAD_ARGUMENT;
    }
}
