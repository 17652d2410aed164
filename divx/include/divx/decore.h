// The movie decoder's single entry, decore(handle, option, parameter1, parameter2),
// and the records its options take. The game's movie player loads this module by
// name and looks the entry up; it relies only on the options and fields below.
#pragma once

#include <cstdint>

extern "C" {

// Options.
constexpr uint32_t DEC_OPT_FRAME = 0;              // parameter1: DecFrame
constexpr uint32_t DEC_OPT_MEMORY_REQS = 0x4000;   // parameter1: DecParam, parameter2: DecMemReqs
constexpr uint32_t DEC_OPT_INIT = 0x8000;          // parameter1: DecParam
constexpr uint32_t DEC_OPT_RELEASE = 0x10000;      // frees the handle's decoder
constexpr uint32_t DEC_OPT_SETPP = 0x20000;        // parameter1: DecSet
constexpr uint32_t DEC_OPT_SETOUT = 0x40000;       // parameter1: DecParam (output_format)

// Results.
constexpr int DEC_OK = 0;
constexpr int DEC_MEMORY = 1;        // the decoder could not get its memory
constexpr int DEC_BAD_FORMAT = 2;    // unsupported size or output format, or undecodable data
constexpr int DEC_BAD_ARGUMENT = 3;  // null record, unknown handle or option, bad length or stride

// The one output format: packed 24-bit pixels, bytes blue, green, red; rows bottom-up.
constexpr int32_t DEC_RGB24 = 5;

// Largest frame side the decoder accepts.
constexpr int32_t DEC_MAX_DIM = 4096;

struct DecBuffers {
    void* mp4_edged_ref_buffers;
    void* mp4_edged_forward_buffers;
    void* mp4_display_buffers;
    void* mp4_state;
    void* mp4_tables;
    void* mp4_stream;
};

struct DecParam {
    int32_t x_dim;          // output picture width in pixels
    int32_t y_dim;          // output picture height in rows
    int32_t output_format;  // DEC_RGB24
    int32_t time_incr;      // frames per second of the movie; informative
    DecBuffers buffers;     // caller's work buffers; this decoder keeps its own memory
};

// Sizes of the work buffers for a frame size (saturated at INT32_MAX).
struct DecMemReqs {
    uint32_t mp4_edged_ref_buffers_size;
    uint32_t mp4_edged_forward_buffers_size;
    uint32_t mp4_display_buffers_size;
    uint32_t mp4_state_size;
    uint32_t mp4_tables_size;
    uint32_t mp4_stream_size;
};

struct DecSet {
    int32_t postproc_level;  // 0 to 100
};

struct DecFrame {
    void* bmp;               // output picture: y_dim rows of stride pixels, 3 bytes each
    const void* bitstream;   // one compressed frame
    int32_t length;          // its length in bytes
    int32_t render_flag;     // 0: decode only, the picture is not written
    uint32_t stride;         // pixels from one output row to the next, at least x_dim
};

__attribute__((visibility("default"))) int decore(uint32_t handle, uint32_t option, void* parameter1,
                                                  void* parameter2);

using DecoreEntry = int (*)(uint32_t handle, uint32_t option, void* parameter1, void* parameter2);
}
