// The movie decoder library and its single entry decore(handle, option, p1, p2): the
// records the player hands it, and the binding by module and entry name from the game
// folder (the Windows module "divx.dll" is the platform's "libdivx.so" here).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tess {

inline constexpr uint32_t kDecOptFrame = 0;
inline constexpr uint32_t kDecOptMemoryReqs = 0x4000;
inline constexpr uint32_t kDecOptInit = 0x8000;
inline constexpr uint32_t kDecOptSetPp = 0x20000;
inline constexpr uint32_t kDecOptSetOut = 0x40000;

inline constexpr int32_t kDecOutputRgb24 = 5;

// The six work buffers, in the order the decoder takes them.
enum DecoderBuffer : int {
    kEdgedRefBuffer,
    kEdgedForwardBuffer,
    kDisplayBuffer,
    kStateBuffer,
    kTablesBuffer,
    kStreamBuffer,
    kDecoderBufferCount
};

struct DecoderParams {
    int32_t x_dim;
    int32_t y_dim;
    int32_t output_format;
    int32_t time_incr;
    void* buffers[kDecoderBufferCount];
};

struct DecoderMemReqs {
    uint32_t mp4_edged_ref_buffers_size;
    uint32_t mp4_edged_forward_buffers_size;
    uint32_t mp4_display_buffers_size;
    uint32_t mp4_state_size;
    uint32_t mp4_tables_size;
    uint32_t mp4_stream_size;
};

struct DecoderPostProc {
    int32_t postproc_level;
};

struct DecoderFrame {
    void* bmp;
    const void* bitstream;
    int32_t length;
    int32_t render_flag;
    uint32_t stride;
};

using DecoreFunction = int (*)(uint32_t handle, uint32_t option, void* parameter1, void* parameter2);

inline constexpr std::string_view kMovieDecoderModule = "divx.dll";
inline constexpr const char* kMovieDecoderEntry = "decore";

// The platform's file for a Windows module name: "divx.dll" -> "libdivx.so".
std::string ModuleFileName(std::string_view windowsName);

// Loads a module from the game folder (its name matched without regard to case); null
// when it is not there or does not load. Modules stay loaded for the process.
void* LoadGameModule(std::string_view windowsName);
// An entry of a loaded module by name, or null.
void* ModuleEntry(void* module, const char* name);

// Binds "decore" of "divx.dll"; gives the entry, null when either is missing.
DecoreFunction BindMovieDecoder();

// The bound entry (null when the decoder is not available).
DecoreFunction Decore();
// Replaces the bound entry (tests stand a recording or fake decoder in its place).
void SetDecore(DecoreFunction entry);

}  // namespace tess
