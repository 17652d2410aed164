// DivX movie playback in place of the host's movie-frame routine: movies from "divx\"
// (archive member or loose file), decoded by the movie decoder library, converted to the
// host's 16-bit pixels, turned upside down and, for all widths but 96, doubled.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/address_table.h"
#include "host/frame.h"
#include "host/types.h"
#include "tess/game_files.h"

namespace tess {

// The host routine's entry, and where its own code goes on after the instructions the
// patch covers (push ebp; mov ebp, esp; push ebx; mov ebx, [ebp + 0xC]).
inline constexpr host::Addr kMovieFrameRoutine = 0x4b50f0;
inline constexpr host::HostAddress kHostMovieFrameBody{"HostMovieFrame", 0x4b50f7};

// Movie object fields.
inline constexpr uint32_t kMovieObjHeight = 0x04;
inline constexpr uint32_t kMovieObjWidth = 0x08;
inline constexpr uint32_t kMovieObjFrame16 = 0x0C;
inline constexpr uint32_t kMovieObjPicture = 0x10;
inline constexpr uint32_t kMovieObjPixelFormat = 0x30;
inline constexpr uint8_t kPixelFormat565 = 6;

// Frame request fields.
inline constexpr uint32_t kMovieReqWidth = 0x00;
inline constexpr uint32_t kMovieReqHeight = 0x02;
inline constexpr uint32_t kMovieReqTag = 0x08;
inline constexpr uint32_t kMovieReqFrame = 0x0C;
inline constexpr uint32_t kMovieReqName = 0x10;

// Buffer capacities.
inline constexpr uint32_t kCompressedFrameSize = 900000;
inline constexpr uint32_t kPicture24Size = 921600;
inline constexpr uint32_t kFrame16Size = 900000;
inline constexpr uint32_t kOutputPictureSize = 900000;
inline constexpr uint32_t kDecoderWorkSize = 900000;
// "divx\" and the name together stay below 80 characters.
inline constexpr size_t kMaxMoviePath = 79;

inline constexpr const char* kDecoderLimitsLog = "c:\\windows\\desktop\\limits.txt";

// The one movie open at a time.
struct MovieState {
    GameFile MovieFile;      // none: null
    int64_t MovieStart = 0;  // first record
    int64_t MovieEnd = 0;    // end of the movie's data
    int32_t DecodedFrames = 0;
    int32_t WantedFrame = 0;
    int64_t position = 0;      // offset of the next record
    bool readStopped = false;  // a record could not be read whole; nothing more until a rewind
    int32_t width = 0;         // the frame size the movie was opened with
    int32_t height = 0;
    // Set for an open movie once the decoder's last set-up call has returned. Host code may
    // unwind a start past the extension's frames without running their cleanups (an SEH
    // unwind skips them), so a movie plays only with this mark, never because it is open.
    bool ready = false;
};

// Writes the nop-jump-ret at 0x4b50f0 to DecodeMovieFrame, makes the player's buffers and
// binds the movie decoder library (the patch is written whether or not it loads).
void InstallMoviePlayer();

// Entered at the entry of the host movie-frame routine 0x4b50f0 with the movie object and
// the frame request on the stack; keeps every register and returns to the caller, which
// removes the two arguments.
uint32_t DecodeMovieFrame(host::HostFrame& f);
// Where a request whose handler throws goes: back to the caller as the routine returns,
// registers as at its call; the host keeps the picture it last had.
uint32_t MovieFrameCovered(host::HostFrame& f);

// One request, on the handler's frame (the host routine runs on it for other requests).
void DecodeMovieFrame(host::HostFrame& f, host::Addr movieObject, host::Addr request);

// Runs the host's own movie-frame routine for the request with every register kept.
void HostMovieFrame(host::HostFrame& f, host::Addr movieObject, host::Addr request);

// True when a frame of this size fits the player's buffers.
bool MovieFrameFits(int width, int height);

// The picture steps: 24-bit picture -> 16-bit frame buffer -> output picture. Sizes that
// do not fit the buffers change nothing.
void ConvertFrameTo16(int width, int height, bool is565);
void FlipFrame(int width, int height);
void FlipFrameDoubled(int width, int height);

// For tests and tools: the player's state and buffers.
const MovieState& Movie();
host::Addr MovieFrame16Buffer();
host::Addr MovieOutputBuffer();
uint8_t* MoviePicture24();  // kPicture24Size bytes, rows bottom-up, three bytes a pixel

}  // namespace tess
