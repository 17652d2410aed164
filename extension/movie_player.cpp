#include "movie_player.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstring>
#include <string>

#include "archives.h"
#include "guarded_buffers.h"
#include "host/image.h"
#include "host/memory.h"
#include "host/routines.h"
#include "movie_loader.h"
#include "patch_forms.h"
#include "picture_pixels.h"

namespace tess {

namespace {

constexpr uint32_t kDecoderHandle = 1;
constexpr int32_t kTimeIncrement = 15;
constexpr int32_t kPostProcLevel = 99;
constexpr int kBlackRows = 16;

MovieState gMovie;

// Buffers the host never sees live in the process; the two it reads through the movie
// object (the 16-bit frame and the output picture) live in the extension's image.
std::array<uint8_t, kCompressedFrameSize> gCompressed;
std::array<uint8_t, kPicture24Size> gPicture24;
host::Addr gFrame16 = 0;
host::Addr gOutput = 0;

// Working copies of the two pictures the host reads: each is built here in full and
// stored into the host with one write.
std::array<uint16_t, kFrame16Size / 2> gFrame16Copy;
std::array<uint32_t, kOutputPictureSize / 4> gOutputCopy;

// The decoder's work buffers, made at the first install: each movie start hands the
// decoder all six zero, and one the decoder overruns faults at its end.
GuardedBuffers& DecoderWork() {
    static GuardedBuffers buffers(kDecoderBufferCount, kDecoderWorkSize);
    return buffers;
}

uint8_t* Bytes(auto& buffer) { return reinterpret_cast<uint8_t*>(buffer.data()); }

constexpr std::array<PatchSite, 1> kMoviePlayerSites{{
    NopJumpRetSite(kMovieFrameRoutine, TESS_HANDLER(DecodeMovieFrame), &MovieFrameCovered),
}};

void CloseMovie() {
    gMovie.ready = false;
    gMovie.MovieFile.reset();
    gMovie.DecodedFrames = 0;
    gMovie.position = 0;
    gMovie.readStopped = false;
}

// Appends one line; where the log's folder does not exist the line is skipped.
void LogDecoderLimit(const char* field, uint32_t value) {
    GameFile log = OpenGameFile(kDecoderLimitsLog, "at");
    if (!log) return;
    std::fprintf(log.get(), "Buffer overflow, decMemReqs.%s = %" PRIu32 "\n", field, value);
}

// Logs every requirement above a work buffer; true when all of them fit.
bool CheckDecoderRequirements(const DecoderMemReqs& reqs) {
    const struct {
        const char* field;
        uint32_t value;
    } lines[] = {
        {"mp4_display_buffers_size", reqs.mp4_display_buffers_size},
        {"mp4_edged_for_buffers_size", reqs.mp4_edged_forward_buffers_size},
        {"mp4_edged_ref_buffers_size", reqs.mp4_edged_ref_buffers_size},
        {"mp4_state_size", reqs.mp4_state_size},
        {"mp4_stream_size", reqs.mp4_stream_size},
        {"mp4_tables_size", reqs.mp4_tables_size},
    };
    bool fits = true;
    for (const auto& line : lines) {
        if (line.value <= kDecoderWorkSize) continue;
        LogDecoderLimit(line.field, line.value);
        fits = false;
    }
    return fits;
}

void OpenMovie(const std::string& name) {
    if (name.size() + 5 > kMaxMoviePath) return;  // found nowhere
    const std::string path = "divx\\" + name;
    if (const auto hit = FindArchiveEntry(path)) {
        gMovie.MovieFile = OpenArchiveMember(*hit);
        gMovie.MovieStart = hit->entry->dataOffset;
        gMovie.MovieEnd = static_cast<int64_t>(hit->entry->dataOffset) + hit->entry->dataSize;
    } else {
        gMovie.MovieFile = OpenGameFile(path, "rb");
        gMovie.MovieStart = 0;
        gMovie.MovieEnd = 0;
        if (gMovie.MovieFile) {
            std::FILE* f = gMovie.MovieFile.get();
            if (std::fseek(f, 0, SEEK_END) == 0) gMovie.MovieEnd = std::max<long>(std::ftell(f), 0);
            if (std::fseek(f, 0, SEEK_SET) != 0) gMovie.MovieFile.reset();
        }
    }
    gMovie.position = gMovie.MovieStart;
}

// A new movie: the previous one closes, this one opens, the decoder starts again. A
// movie whose frame or decoder needs do not fit the buffers is logged and refused. Only a
// start that runs to its end marks the movie ready: one refused, or cut short by a throw
// or by host code unwinding past it, leaves a movie that plays no frame.
void StartMovie(host::Addr request, int width, int height) {
    CloseMovie();
    OpenMovie(host::Memory().ReadCString(request + kMovieReqName, kMaxMoviePath - 5 + 1));
    gMovie.width = width;
    gMovie.height = height;

    DecoreFunction decore = Decore();
    DecoderParams params{};
    params.x_dim = width;
    params.y_dim = height;
    params.output_format = kDecOutputRgb24;
    params.time_incr = kTimeIncrement;
    DecoderMemReqs reqs{};
    decore(kDecoderHandle, kDecOptMemoryReqs, &params, &reqs);
    const bool needsFit = CheckDecoderRequirements(reqs);
    GuardedBuffers& work = DecoderWork();
    if (!needsFit || !MovieFrameFits(width, height) || !gFrame16 || !gOutput || !work.Zero()) {
        CloseMovie();
        return;
    }
    for (int i = 0; i < kDecoderBufferCount; ++i) params.buffers[i] = work.Buffer(static_cast<size_t>(i));
    decore(kDecoderHandle, kDecOptInit, &params, nullptr);
    decore(kDecoderHandle, kDecOptSetOut, &params, nullptr);
    DecoderPostProc pp{kPostProcLevel};
    decore(kDecoderHandle, kDecOptSetPp, &pp, nullptr);
    gMovie.ready = static_cast<bool>(gMovie.MovieFile);
}

uint32_t LittleEndian32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// The next record into the compressed-frame buffer; its length, or 0 when it cannot be
// read whole (reading then stays stopped until a rewind).
uint32_t ReadNextRecord() {
    if (!gMovie.ready || gMovie.readStopped || !gMovie.MovieFile) return 0;
    std::FILE* f = gMovie.MovieFile.get();
    uint8_t lengthBytes[4];
    uint32_t length = 0;
    bool whole = gMovie.position + 4 <= gMovie.MovieEnd && std::fread(lengthBytes, 1, 4, f) == 4;
    if (whole) {
        length = LittleEndian32(lengthBytes);
        whole = length != 0 && length <= kCompressedFrameSize &&
                gMovie.position + 4 + static_cast<int64_t>(length) <= gMovie.MovieEnd &&
                std::fread(gCompressed.data(), 1, length, f) == length;
    }
    if (!whole) {
        gMovie.readStopped = true;
        return 0;
    }
    gMovie.position += 4 + static_cast<int64_t>(length);
    return length;
}

void DecodeUpToWanted(int width) {
    DecoreFunction decore = Decore();
    while (gMovie.DecodedFrames <= gMovie.WantedFrame) {
        const uint32_t length = ReadNextRecord();
        if (length == 0) break;
        DecoderFrame frame{};
        frame.bmp = gPicture24.data();
        frame.bitstream = gCompressed.data();
        frame.length = static_cast<int32_t>(length);
        frame.render_flag = 1;
        frame.stride = static_cast<uint32_t>(width);
        decore(kDecoderHandle, kDecOptFrame, &frame, nullptr);
        ++gMovie.DecodedFrames;
    }
}

void Rewind() {
    if (!gMovie.ready) return;
    gMovie.DecodedFrames = 0;
    gMovie.position = gMovie.MovieStart;
    gMovie.readStopped = std::fseek(gMovie.MovieFile.get(), static_cast<long>(gMovie.MovieStart), SEEK_SET) != 0;
}

uint64_t Pixels(int width, int height) {
    return static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
}

}  // namespace

bool MovieFrameFits(int width, int height) {
    if (width < 0 || height < 0) return false;
    const uint64_t n = Pixels(width, height);
    return n * 3 <= kPicture24Size && n * 2 <= kFrame16Size && (width == 96 || n * 4 <= kOutputPictureSize);
}

void ConvertFrameTo16(int width, int height, bool is565) {
    const uint64_t n = Pixels(width, height);
    if (width <= 0 || height <= 0 || n * 3 > kPicture24Size || n * 2 > kFrame16Size) return;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    const int first = height % kBlackRows;
    uint8_t* frame = Bytes(gFrame16Copy);
    std::memset(frame, 0, static_cast<size_t>(first) * rowBytes);
    if (first < height) {
        const size_t count = static_cast<size_t>(height - first) * static_cast<size_t>(width);
        const uint8_t* src = gPicture24.data() + static_cast<size_t>(first) * width * 3;
        uint8_t* dst = frame + static_cast<size_t>(first) * rowBytes;
        ConvertBgrTo16(src, dst, count, is565);
    }
    // The first 16 rows start black; a frame of fewer rows clears them too, within the buffer.
    const size_t rows = static_cast<size_t>(std::max(height, kBlackRows));
    const size_t bytes = std::min<size_t>(rows * rowBytes, kFrame16Size);
    if (bytes > static_cast<size_t>(n) * 2) std::memset(frame + n * 2, 0, bytes - n * 2);
    host::Memory().WriteBytes(gFrame16, frame, bytes);
}

void FlipFrame(int width, int height) {
    if (width <= 0 || height <= 0 || Pixels(width, height) * 2 > kOutputPictureSize) return;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    const size_t bytes = rowBytes * static_cast<size_t>(height);
    host::HostMemory& mem = host::Memory();
    mem.ReadBytes(gFrame16, Bytes(gFrame16Copy), bytes);
    for (int k = 0; k < height; ++k)
        std::memcpy(Bytes(gOutputCopy) + static_cast<size_t>(height - 1 - k) * rowBytes,
                    Bytes(gFrame16Copy) + static_cast<size_t>(k) * rowBytes, rowBytes);
    mem.WriteBytes(gOutput, Bytes(gOutputCopy), bytes);
}

void FlipFrameDoubled(int width, int height) {
    if (width <= 0 || height <= 0 || Pixels(width, height) * 4 > kOutputPictureSize) return;
    const size_t w = static_cast<size_t>(width);
    const size_t bytes = w * 4 * static_cast<size_t>(height);
    host::HostMemory& mem = host::Memory();
    mem.ReadBytes(gFrame16, Bytes(gFrame16Copy), bytes / 2);
    const uint16_t* in = gFrame16Copy.data();
    uint32_t* out = gOutputCopy.data();
    for (int k = 0; k < height; ++k)
        DoublePixels(in + static_cast<size_t>(k) * w, out + static_cast<size_t>(height - 1 - k) * w, w);
    mem.WriteBytes(gOutput, Bytes(gOutputCopy), bytes);
}

void HostMovieFrame(host::HostFrame& f, host::Addr movieObject, host::Addr request) {
    const host::HostFrame saved = f;
    f.Push(request);
    f.Push(movieObject);
    f.Push(host::Image().ReturnAddress());
    const host::Addr returnSlot = f.esp;
    // The instructions the patch covered, then on into the routine's own code, which
    // returns through the slot above.
    f.Push(f.ebp);
    f.ebp = f.esp;
    f.Push(f.ebx);
    f.ebx = host::Memory().Read32(f.ebp + 0xC);
    host::Addr body = host::AddressTable().Find(kHostMovieFrameBody.name);
    if (!body) body = kHostMovieFrameBody;
    host::ContinueInHost(body, f, returnSlot);
    // The arguments go and every register comes back; the routine's EAX is dropped.
    for (unsigned i = 0; i < 8; ++i) f.R(static_cast<host::Reg>(i)) = saved.R(static_cast<host::Reg>(i));
}

void DecodeMovieFrame(host::HostFrame& f, host::Addr object, host::Addr request) {
    host::HostMemory& mem = host::Memory();
    const int width = mem.Read16(request + kMovieReqWidth);
    const int height = mem.Read16(request + kMovieReqHeight);

    const bool firstRequest = mem.Read32(object + kMovieObjFrame16) == 0;
    if (firstRequest) {
        mem.Write32(object + kMovieObjHeight, static_cast<uint32_t>(height));
        mem.Write32(object + kMovieObjWidth, static_cast<uint32_t>(width));
        mem.Write32(object + kMovieObjFrame16, gFrame16);
        mem.Write32(object + kMovieObjPicture, gOutput);
    }

    char tag[4] = {};
    mem.ReadBytes(request + kMovieReqTag, tag, sizeof tag);
    if (std::memcmp(tag, "DIVX", 4) != 0 || !Decore()) {
        HostMovieFrame(f, object, request);
        return;
    }
    if (firstRequest) StartMovie(request, width, height);
    if (!gMovie.ready) {
        // A start that did not finish may have left its file open (a throw or an unwind
        // cut it short): it closes here, and the movie's requests change nothing.
        CloseMovie();
        return;
    }
    // The buffers were checked for the size the movie opened with.
    if (width != gMovie.width || height != gMovie.height) return;

    gMovie.WantedFrame = mem.ReadI32(request + kMovieReqFrame);
    DecodeUpToWanted(width);
    if (gMovie.WantedFrame < gMovie.DecodedFrames - 1) {
        Rewind();
        DecodeUpToWanted(width);
    }

    ConvertFrameTo16(width, height, mem.Read8(object + kMovieObjPixelFormat) == kPixelFormat565);
    if (width == 96) {
        FlipFrame(width, height);
    } else {
        FlipFrameDoubled(width, height);
    }
}

uint32_t MovieFrameCovered(host::HostFrame& f) { return f.Ret(); }

uint32_t DecodeMovieFrame(host::HostFrame& f) {
    const host::Addr object = f.Stack(1);
    const host::Addr request = f.Stack(2);
    f.PushAll();
    DecodeMovieFrame(f, object, request);
    f.PopAll();
    return MovieFrameCovered(f);
}

void InstallMoviePlayer() {
    WriteSites(kMoviePlayerSites);
    host::AddressTable().Add(kHostMovieFrameBody.name, 0, kHostMovieFrameBody.addr);
    gOutput = host::Image().Allocate(kOutputPictureSize);
    gFrame16 = host::Image().Allocate(kFrame16Size);
    DecoderWork();
    CloseMovie();
    gMovie = MovieState{};
    BindMovieDecoder();
}

const MovieState& Movie() { return gMovie; }
host::Addr MovieFrame16Buffer() { return gFrame16; }
host::Addr MovieOutputBuffer() { return gOutput; }
uint8_t* MoviePicture24() { return gPicture24.data(); }

}  // namespace tess
