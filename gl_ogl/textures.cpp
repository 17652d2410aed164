// Textures, host palette textures and the TGA reader.
#include "textures.h"

#include <epoxy/gl.h>
// After epoxy, which stands in for the GL header GLU includes.
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "process_state.h"
#include "tess/game_files.h"

namespace tess::ogl {

namespace {

// The header is 18 bytes: byte 0 is the ID length, byte 1 the colour map type, byte 2 the image
// type, bytes 12 to 15 the little-endian width and height, and byte 16 the bits per pixel.
constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaGreyscale = 3;
constexpr uint8_t kTgaRleTrueColour = 10;
constexpr uint8_t kTgaRleGreyscale = 11;

// Maps a byte count per texel to the GL layout of the same size. Any other count, 2 for example,
// gives 0, which Upload takes as a refusal.
GLenum FormatOf(int32_t components) {
    switch (components) {
        case 1:
            return GL_ALPHA;
        case 3:
            return GL_RGB;
        case 4:
            return GL_RGBA;
        default:
            return 0;
    }
}

// Reads within a byte budget.
class BoundedReader {
public:
    BoundedReader(std::FILE* stream, uint64_t limit) : stream_(stream), left_(limit) {}

    // A request larger than the remaining budget reads nothing and fails. A short read still
    // subtracts what it got, so the budget always matches the bytes consumed.
    bool Read(uint8_t* out, size_t n) {
        if (n > left_) return false;
        const size_t got = std::fread(out, 1, n, stream_);
        left_ -= got;
        return got == n;
    }
    // Up to n bytes, as many as the budget and the stream hold; how many were read.
    size_t ReadSome(uint8_t* out, size_t n) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n, left_));
        const size_t got = std::fread(out, 1, want, stream_);
        left_ -= got;
        return got;
    }
    // Discards n bytes in 256-byte steps through the budget. On failure, bytes from earlier steps
    // are already consumed.
    bool Skip(size_t n) {
        uint8_t scratch[256];
        while (n > 0) {
            const size_t step = std::min(n, sizeof(scratch));
            if (!Read(scratch, step)) return false;
            n -= step;
        }
        return true;
    }
    uint64_t Left() const { return left_; }

private:
    std::FILE* stream_;
    uint64_t left_;
};

// Bytes the stream still holds from its position (seekable streams only).
uint64_t BytesToEnd(std::FILE* stream) {
    // If the position cannot be told or the seek fails, the result is kNoByteLimit, so only the
    // caller's limit applies. The position is restored before returning. An unreadable end
    // position gives 0.
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return kNoByteLimit;
    const long end = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return end >= here ? static_cast<uint64_t>(end - here) : 0;
}

}  // namespace

void PaletteColour(const HostPalette* palette, uint32_t index, uint8_t out[3]) {
    if (!palette || !palette->entries) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // Each entry is 3 bytes, so index 5 copies bytes 15 to 17. The index is widened before the
    // multiply.
    std::memcpy(out, palette->entries + size_t{index} * 3, 3);
}

// ---- TgaImage ----

bool TgaImage::Read(std::FILE* stream, uint64_t limit) {
    // Pixels are dropped first, so a failed read leaves none.
    ReleasePixels();
    if (!stream) return false;
    // The budget is the smaller of the caller's limit and what the stream still holds.
    BoundedReader in(stream, std::min(limit, BytesToEnd(stream)));

    uint8_t header[kTgaHeaderSize];
    if (!in.Read(header, sizeof(header))) return false;
    const uint8_t idLength = header[0];
    const uint8_t colourMapType = header[1];
    const uint8_t type = header[2];
    if (colourMapType != 0) return false;
    if (type != kTgaTrueColour && type != kTgaGreyscale && type != kTgaRleTrueColour && type != kTgaRleGreyscale)
        return false;
    const uint16_t w = static_cast<uint16_t>(header[12] | (header[13] << 8));
    const uint16_t h = static_cast<uint16_t>(header[14] | (header[15] << 8));
    // Bits per pixel are turned into bytes: 24 gives 3 and 32 gives 4, while 16 gives 2 and is
    // refused.
    const uint32_t b = header[16] / 8u;
    // Only 3- and 4-byte pixels have a layout the textures understand.
    if (b != 3 && b != 4) return false;
    // Computed in 64 bits, so 65535 x 65535 x 4 cannot wrap before the kMaxImageBytes check. A 512
    // x 512 x 3 image needs 786432 bytes.
    const uint64_t size = uint64_t{w} * h * b;
    if (size == 0 || size > kMaxImageBytes) return false;

    // What the stream does not supply stays 0 (black, and clear where there is alpha): a
    // file cut short keeps every pixel it holds.
    std::vector<uint8_t> data(static_cast<size_t>(size), 0);
    const bool rle = type == kTgaRleTrueColour || type == kTgaRleGreyscale;
    if (!in.Skip(idLength)) {
        // No pixel data at all.
    } else if (!rle) {
        // A short read leaves the tail zero.
        in.ReadSome(data.data(), data.size());
    } else {
        size_t filled = 0;
        while (filled < data.size()) {
            uint8_t packet = 0;
            if (!in.Read(&packet, 1)) break;
            // A packet byte of 128 or more is a run of (byte - 127) copies of one pixel, so 0x83
            // repeats a pixel 4 times. A lower byte is followed by (byte + 1) literal pixels, so 2
            // gives 3 pixels.
            const size_t count = packet >= 128 ? packet - 127u : packet + 1u;
            // Clamped to the whole pixels still free, so a packet that claims more than remains
            // writes only up to the end of the buffer.
            const size_t fits = std::min(count, (data.size() - filled) / b);
            if (packet >= 128) {
                uint8_t pixel[4];
                if (!in.Read(pixel, b)) break;
                for (size_t i = 0; i < fits; ++i, filled += b) std::memcpy(&data[filled], pixel, b);
            } else {
                // A short literal packet ends decoding, and the unread pixels stay zero.
                const size_t got = in.ReadSome(&data[filled], fits * b);
                if (got < fits * b) break;
                filled += got;
            }
        }
    }

    const bool trueColour = type == kTgaTrueColour || type == kTgaRleTrueColour;
    if (trueColour) {
        bitsPerPixel = b == 3 ? 24 : 32;
        format = b == 3 ? kRgb : kRgba;
        // Rows are reversed whatever the descriptor says, and BGR(A) becomes RGB(A).
        const size_t row = size_t{w} * b;
        // Rows i and h-1-i trade places. With h = 5, rows 0 and 4 swap, rows 1 and 3 swap, and row
        // 2 stays.
        for (size_t i = 0; i < h / 2u; ++i) {
            std::swap_ranges(data.begin() + static_cast<ptrdiff_t>(i * row),
                             data.begin() + static_cast<ptrdiff_t>((i + 1) * row),
                             data.begin() + static_cast<ptrdiff_t>((h - 1 - i) * row));
        }
        // Swaps bytes 0 and 2 of each pixel, turning blue-green-red into red-green-blue. Alpha,
        // when present, stays last.
        for (size_t p = 0; p < data.size(); p += b) std::swap(data[p], data[p + 2]);
    } else {
        // Greyscale types keep their bytes as read, in file row order, and are labelled 8 bits.
        bitsPerPixel = 8;
        format = kGreyscale;
    }
    width = w;
    height = h;
    byteSize = static_cast<uint32_t>(size);
    pixels = std::move(data);
    return true;
}

bool TgaImage::ReadFile(const std::string& fileName) {
    // Read's budget is then only what the file holds from its start.
    GameFile file = OpenGameFile(fileName, "rb");
    if (!file) return false;
    return Read(file.get());
}

void TgaImage::ReleasePixels() {
    pixels.clear();
    pixels.shrink_to_fit();
}

bool TgaImage::AddAlpha(uint8_t alpha) {
    // Only 24-bit RGB qualifies. Two pixels (6 bytes) become 8 bytes, each followed by the given
    // alpha.
    if (bitsPerPixel != 24 || format != kRgb || pixels.empty()) return false;
    const size_t count = pixels.size() / 3;
    std::vector<uint8_t> out(count * 4);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&out[i * 4], &pixels[i * 3], 3);
        out[i * 4 + 3] = alpha;
    }
    pixels = std::move(out);
    bitsPerPixel = 32;
    format = kRgba;
    byteSize = static_cast<uint32_t>(pixels.size());
    return true;
}

bool TgaImage::RemoveAlpha() {
    if (bitsPerPixel != 32 || format != kRgba || pixels.empty()) return false;
    const size_t count = pixels.size() / 4;
    std::vector<uint8_t> out(count * 3);
    // Keeps the first three bytes of each 4-byte pixel and drops alpha.
    for (size_t i = 0; i < count; ++i) std::memcpy(&out[i * 3], &pixels[i * 4], 3);
    pixels = std::move(out);
    bitsPerPixel = 24;
    format = kRgb;
    byteSize = static_cast<uint32_t>(pixels.size());
    return true;
}

// ---- Texture ----

Texture::Texture(const uint8_t* texels, uint16_t w, uint16_t h, int32_t count) : width(w), height(h) {
    Upload(count, texels, false);
}

Texture::Texture(const HostTexture& host) : width(host.width), height(host.height) {
    // No index array gives a single alpha-only component. An alpha map or a colour key needs 4
    // components. Otherwise the palette colours alone give 3.
    components = !host.indices ? 1 : (host.alphaMap || host.colourKey ? 4 : 3);
    const uint64_t texelCount = uint64_t{width} * height;
    const uint64_t size = texelCount * static_cast<uint32_t>(components);
    // An empty or oversized record leaves the texture with no GL name.
    if (size == 0 || size > kMaxImageBytes) return;
    byteSize = static_cast<uint32_t>(size);
    pixels.assign(byteSize, 0);
    if (components == 1) {
        // The alpha map is copied unchanged as the single channel. Without a map the buffer stays
        // zero.
        if (host.alphaMap) std::memcpy(pixels.data(), host.alphaMap, static_cast<size_t>(texelCount));
    } else {
        uint8_t colour[3];
        for (uint32_t i = 0; i < texelCount; ++i) {
            const uint8_t e = host.indices[i];
            if (components == 3) {
                PaletteColour(host.palette, e, colour);
                SetPixelRGB(i, colour);
            } else if (e == 0 && host.colourKey) {
                static constexpr uint8_t kClear[3] = {0, 0, 0};
                SetPixelRGBA(i, kClear, 0);
            } else {
                PaletteColour(host.palette, e, colour);
                const uint8_t transparency = host.alphaMap ? host.alphaMap[i] : host.alpha;
                // Host transparency runs the other way from GL alpha: a transparency of 64 becomes
                // alpha 191, and 0 becomes 255 (opaque).
                SetPixelRGBA(i, colour, static_cast<uint8_t>(255 - transparency));
            }
        }
    }
    Upload(components, pixels.data(), true);
    // The buffer is only needed for the upload and is freed after it.
    pixels.clear();
    pixels.shrink_to_fit();
}

bool Texture::Upload(int32_t count, const uint8_t* texels, bool mipmapped) {
    // The count is recorded even when the upload is then refused.
    components = count;
    const GLenum format = FormatOf(count);
    if (format == 0 || !texels || width == 0 || height == 0 || !platform::HasCurrentContext()) return false;
    // Any earlier name is released before a new one is made, so reloading does not leave the old
    // one behind.
    Release();
    GLuint name = 0;
    glGenTextures(1, &name);
    glName = name;
    owner = platform::CurrentContext();
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmapped && epoxy_gl_version() >= 12 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat maximum = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        const float wanted = static_cast<float>(maxAnisotropy);
        // The wanted level is clamped to the driver's maximum: a wanted 16 with a maximum of 8
        // gives 8.
        const float level = wanted < maximum ? wanted : maximum;
        // GL refuses levels below 1; such a setting means no anisotropic filtering.
        if (level >= 1.0f) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // Rows are packed without gaps whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmapped) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), width, height, format, GL_UNSIGNED_BYTE,
                          texels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     texels);
    }
    // Restores 4, GL's default unpack alignment, for other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

bool Texture::LoadTga(std::FILE* stream, uint64_t limit) {
    TgaImage image;
    if (!image.Read(stream, limit)) return false;
    width = image.width;
    height = image.height;
    // Any image that is not RGBA, greyscale included, is uploaded as 3 components.
    return Upload(image.format == TgaImage::kRgba ? 4 : 3, image.pixels.data(), true);
}

bool Texture::LoadTgaFile(const std::string& fileName) {
    GameFile file = OpenGameFile(fileName, "rb");
    if (!file) return false;
    return LoadTga(file.get());
}

void Texture::Bind(int unit) const {
    if (!platform::HasCurrentContext()) return;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    // Texturing is enabled on the active unit only.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, glName);
}

void Texture::BindClamped() const {
    Bind(0);
    if (!platform::HasCurrentContext()) return;
    // Wrap modes belong to the texture object, so they are set after Bind has bound it. The
    // context check is repeated because Bind returns silently without a context.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Texture::BindRepeat() const {
    Bind(0);
    if (!platform::HasCurrentContext()) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void Texture::Release() {
    // A name is only valid in its own context; once that is gone, so is the texture.
    if (glName != 0 && owner != nullptr && platform::CurrentContext() == owner) {
        const GLuint name = glName;
        glDeleteTextures(1, &name);
    }
    glName = 0;
    owner = nullptr;
}

void Texture::SetPixelRGBA(uint32_t index, const uint8_t colour[3], uint8_t alpha) {
    const size_t at = size_t{index} * 4;
    // Index i covers bytes 4i to 4i+3; an index past the buffer writes nothing.
    if (at + 4 > pixels.size()) return;
    std::memcpy(&pixels[at], colour, 3);
    pixels[at + 3] = alpha;
}

void Texture::SetPixelRGB(uint32_t index, const uint8_t colour[3]) {
    const size_t at = size_t{index} * 3;
    if (at + 3 > pixels.size()) return;
    std::memcpy(&pixels[at], colour, 3);
}

// gl_ records whether a push happened, so the destructor pops only a push it made.
KeepTextureState::KeepTextureState() : gl_(platform::HasCurrentContext()) {
    if (gl_) glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
}

KeepTextureState::~KeepTextureState() {
    if (gl_) glPopAttrib();
}

// ---- ImageTextures ----

const Texture* ImageTextures::Bind(uint16_t tw, uint16_t th) {
    if (!platform::HasCurrentContext() || tw == 0 || th == 0) return nullptr;
    Texture* texture = nullptr;
    // Only names from the current context match. If several slots match, the last one is used.
    for (Texture& t : textures_) {
        if (t.glName != 0 && t.owner == platform::CurrentContext() && t.width == tw && t.height == th) texture = &t;
    }
    if (!texture) {
        texture = &textures_[next_];
        // New sizes take the slots in turn, so a fifth size evicts the oldest slot made.
        next_ = (next_ + 1) % textures_.size();
        texture->Release();
        GLuint name = 0;
        glGenTextures(1, &name);
        texture->glName = name;
        texture->owner = platform::CurrentContext();
        texture->width = tw;
        texture->height = th;
        texture->components = 4;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // A null pointer allocates the storage without texels; Replace fills them later.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    texture->BindClamped();
    return texture;
}

void ImageTextures::Replace(const uint32_t* rgba, int32_t w, int32_t h, int32_t rowLength) {
    if (!platform::HasCurrentContext()) return;
    // The row length lets source rows be longer than w: with rowLength 640 and w 600, 40 texels
    // are skipped per row. This acts on whatever texture is bound to the active unit, so call it
    // after Bind.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Resetting to 0 makes later uploads take rows of their own width again.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void ImageTextures::Release() {
    for (Texture& t : textures_) t.Release();
}

int32_t PowerOfTwoAtLeast(int32_t value) {
    int32_t p = 1;
    while (p < value && p < (1 << 30)) p <<= 1;
    return p;
}

// The top-left part (s, t) of the bound texture over the rectangle (x, y, w, h).
void TexturedQuad(float x, float y, float w, float h, float s, float t) {
    // The vertices go top-left, top-right, bottom-left, bottom-right, making two triangles. An
    // image 600 texels wide in a 1024 texture passes s = 600/1024.
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(s, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(0, t);
    glVertex2f(x, y + h);
    glTexCoord2f(s, t);
    glVertex2f(x + w, y + h);
    glEnd();
}

}  // namespace tess::ogl
