// 2D primitives, 16-bit images, screen polygons, sprites and effects.
#include "primitives.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_pixels.h"
#include "materials.h"
#include "ogl_driver.h"
#include "polygons.h"
#include "process_state.h"
#include "raster_position.h"
#include "slot_guard.h"
#include "textures.h"

namespace tess::ogl {

namespace {

// The angle step is twice kCircleStep, so the 50 vertices run from 0 to 98 pi / 50. An outline
// adds one closing vertex at angle 0.
constexpr int kCircleVertices = 50;
// pi / 50 in single precision.
constexpr float kCircleStep = 0.0628318563f;

// Each vertex sends its texture coordinates before its position, so that the position takes them.
// The caller must hold a current context.
void Fan(const HostScreenVertex* vertices, int32_t count) {
    glBegin(GL_TRIANGLE_FAN);
    for (int32_t v = 0; v < count; ++v) {
        glTexCoord2f(vertices[v].u, vertices[v].v);
        glVertex3f(vertices[v].x, vertices[v].y, vertices[v].z);
    }
    glEnd();
}

// The image's pixels as RGBA texels in rows of rowTexels, then clear texels up to rowTexels
// and rows: black with alpha 255, which is how an RGB texture reads its clear texels. The
// buffer keeps its storage from image to image.
// A full-screen image's texels (1024 x 512), and more.
constexpr size_t kKeptImageTexels = size_t{1} << 20;

// For example, a 3 by 2 image with rowTexels 4 and rows 3 fills 12 texels: each image row is 3
// converted texels and 1 clear one, and the last row is all clear. wordPixels reads each pixel
// from a 32-bit word instead of a 16-bit one.
void FillImageTexels(const HostImage16& image, bool wordPixels, int32_t rowTexels, int32_t rows,
                     std::vector<uint32_t>& texels) {
    constexpr uint32_t kClear = 0xFF000000u;  // red in the low byte, alpha in the high
    const size_t w = static_cast<size_t>(image.width);
    const size_t h = static_cast<size_t>(image.height);
    const size_t row = static_cast<size_t>(rowTexels);
    // Resizing reuses the capacity left from earlier images, so only growth allocates.
    texels.resize(row * static_cast<size_t>(rows));
    for (size_t r = 0; r < h; ++r) {
        uint32_t* out = texels.data() + r * row;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
        if (wordPixels) {
            Convert565WordsToRgba(static_cast<const uint32_t*>(image.pixels) + r * w, bytes, w);
        } else {
            Convert565ToRgba(static_cast<const uint16_t*>(image.pixels) + r * w, bytes, w);
        }
        std::fill(out + w, out + row, kClear);
    }
    // Every row from h to rows is clear; with rows equal to h this fills nothing.
    std::fill(texels.begin() + static_cast<ptrdiff_t>(h * row), texels.end(), kClear);
}

}  // namespace

void SetColour565(uint32_t c) {
    // Unlike the helper in the polygon code, it checks for a current context itself, so callers
    // may skip GlReady.
    if (!platform::HasCurrentContext()) return;
    glColor3ub(static_cast<GLubyte>((c >> 8) & 0xF8), static_cast<GLubyte>((c >> 3) & 0xFC),
               static_cast<GLubyte>((c << 3) & 0xFF));
}

void SetLineSmoothing(bool on) {
    if (!platform::HasCurrentContext()) return;
    if (on) {
        glEnable(GL_LINE_SMOOTH);
    } else {
        glDisable(GL_LINE_SMOOTH);
    }
}

void OglDriver::DrawPixel(int32_t x, int32_t y, uint32_t colour) {
    GuardSlot("DrawPixel", [&] {
        // With the star box on, the host's star pixels only ask for the sky.
        if (starboxEnabled) {
            starsRequested = !starboxDrawn;
            return;
        }
        SetProjectionMode2D(false, kProjection2D);
        SetRenderState(0);
        if (!GlReady()) return;
        // Bundle 0 writes depth; outside a depth view this point alone does not.
        if (!depthView) glDepthMask(GL_FALSE);
        SetColour565(colour);
        glBegin(GL_POINTS);
        glVertex2i(x, y);
        glEnd();
        if (!depthView) glDepthMask(GL_TRUE);
    });
}

void OglDriver::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    GuardSlot("DrawLine", [&] {
        // The pending background is flushed before the GL check, so this happens even without a
        // context.
        FlushBackground();
        SetProjectionMode2D(false, kProjection2D);
        SetRenderState(1);
        if (!GlReady()) return;
        SetColour565(colour);
        glBegin(GL_LINES);
        glVertex2i(x0, y0);
        glVertex2i(x1, y1);
        glEnd();
    });
}

void OglDriver::DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, bool filled) {
    GuardSlot("DrawRect", [&] {
        // Only a filled rectangle flushes the background first; an outline does not.
        if (filled) FlushBackground();
        SetProjectionMode2D(false, kProjection2D);
        SetRenderState(7);
        if (!GlReady()) return;
        SetColour565(colour);
        // Outline mode is switched on only for this rectangle and set back to fill after it, so
        // later polygons draw filled.
        if (!filled) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        // The shared diagonal is an inner edge of both triangles, so an outline shows
        // only the four sides.
        glBegin(GL_TRIANGLES);
        glEdgeFlag(GL_FALSE);
        glVertex2i(x0, y0);
        glEdgeFlag(GL_TRUE);
        glVertex2i(x1, y1);
        glVertex2i(x0, y1);
        glEdgeFlag(GL_FALSE);
        glVertex2i(x1, y1);
        glEdgeFlag(GL_TRUE);
        glVertex2i(x0, y0);
        glVertex2i(x1, y0);
        glEnd();
        // The edge flag is current GL state that persists, so it is left true for the polygons
        // drawn after.
        glEdgeFlag(GL_TRUE);
        if (!filled) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    });
}

void OglDriver::DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, bool filled) {
    GuardSlot("DrawCircle", [&] {
        if (radius == 0) {
            // A radius of 0 draws one pixel, with DrawPixel's star-box behaviour.
            DrawPixel(x, y, colour);
            return;
        }
        // Marking the state unknown makes SetRenderState(1) apply its bundle in full, even if
        // bundle 1 was the last one set.
        renderState = kRenderStateUnknown;
        SetProjectionMode2D(false, kProjection2D);
        SetRenderState(1);
        if (!GlReady()) return;
        // The translation is pushed and popped around the circle, so the vertices sit around the
        // origin and the matrix is unchanged afterwards. A negative radius puts each vertex
        // opposite its angle and gives the same circle.
        glPushMatrix();
        glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
        SetColour565(colour);
        const float r = static_cast<float>(radius);
        glBegin(filled ? GL_POLYGON : GL_LINE_STRIP);
        for (int i = 0; i < kCircleVertices; ++i) {
            const float a = static_cast<float>(2 * i) * kCircleStep;
            glVertex3f(r * std::cos(a), r * std::sin(a), 0.0f);
        }
        // The strip ends on the first vertex again, which closes the outline; GL_POLYGON closes
        // itself.
        if (!filled) glVertex3f(r, 0.0f, 0.0f);
        glEnd();
        glPopMatrix();
    });
}

void OglDriver::DrawImage16(const HostImage16* image) {
    GuardSlot(
        "DrawImage16",
        [&] {
            if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
            const int32_t w = image->width;
            const int32_t h = image->height;
            // The converted texels (with a clear column and row) must fit in memory.
            if ((uint64_t{static_cast<uint32_t>(w)} + 1) * (uint64_t{static_cast<uint32_t>(h)} + 1) * 4 >
                kMaxPixelBytes)
                return;

            FlushBackground();
            // Clearing the projection mode forces SetProjectionMode2D to apply its set-up in full.
            projectionMode = kProjectionNone;
            renderState = kRenderStateUnknown;
            SetProjectionMode2D(true, kProjection2D);
            const bool gl = GlReady();

            const bool magnified = (image->flags & kImageMagnified) != 0;
            // A magnified image at least kImageFitWidth wide is fitted to the window width; a
            // narrower one is doubled at its own position; an unmagnified one is drawn at full
            // size, one pixel up and left.
            const bool fitted = magnified && w >= kImageFitWidth;
            float zoom = 1.0f;
            float left = static_cast<float>(image->x) - 1.0f;
            float top = static_cast<float>(image->y) - 1.0f;
            if (magnified && !fitted) {
                zoom = 2.0f;
                left = static_cast<float>(image->x);
                top = static_cast<float>(image->y);
            } else if (fitted) {
                // Window pixels from here on.
                if (gl) {
                    glMatrixMode(GL_MODELVIEW);
                    glLoadIdentity();
                }
                zoom = static_cast<float>(width) / static_cast<float>(w);
                left = 0.0f;
                // For example, a 640 by 400 image in a 1280 by 720 window gets zoom 2 and top
                // trunc((720 - 800) * 0.5) = -40, which centres it vertically with 40 rows cut off
                // above and below.
                top = std::trunc((static_cast<float>(height) - static_cast<float>(h) * zoom) * 0.5f);
            }

            const int32_t tw = PowerOfTwoAtLeast(w);
            const int32_t th = PowerOfTwoAtLeast(h);
            // The image with one clear column and row after it where the texture has room: that is
            // all of the texture outside the image that linear filtering reaches, so a reused
            // texture shows what a freshly cleared one would.
            const int32_t rowTexels = std::min(w + 1, tw);
            // For example, with w = 640 and a texture side of 1024, rowTexels is 641; where the
            // texture side equals the image side, no clear column or row is added.
            const int32_t rows = std::min(h + 1, th);
            FillImageTexels(*image, magnified, rowTexels, rows, imageTexels);

            if (scalingMode == kScalePixelZoom) {
                SetRenderState(4);
                if (gl) {
                    const float z = fitted ? zoom : zoom * scale;
                    // A negative y zoom draws rows downward from the raster position. Apart from a
                    // fitted image, the image is also scaled and offset into the window.
                    glPixelZoom(z, -z);
                    const float wx = fitted ? left : offsetX + scale * left;
                    const float wy = fitted ? top : offsetY + scale * top;
                    // Valid wherever it lies, so an image that starts outside the window keeps its
                    // visible part.
                    PlaceRaster(wx, static_cast<float>(height) - wy);
                    // The row length steps over the clear column. It is set back to 0 afterwards,
                    // so later uploads read tightly packed rows.
                    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowTexels);
                    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, imageTexels.data());
                    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                    // The zoom is left at scale, -scale, not at the image's value.
                    glPixelZoom(scale, -scale);
                }
            } else {
                SetRenderState(3);
                // A texture side must fit its size field; larger images have no texture to draw.
                const bool fits = tw <= kMaxTextureSide && th <= kMaxTextureSide;
                if (gl && fits && imageTextures.Bind(static_cast<uint16_t>(tw), static_cast<uint16_t>(th))) {
                    glDisable(GL_BLEND);
                    // Only the image and its clear column and row are uploaded; the rest of the
                    // texture is not written.
                    ImageTextures::Replace(imageTexels.data(), rowTexels, rows, rowTexels);
                    glColor4f(1, 1, 1, 1);
                    const float dw = static_cast<float>(w) * zoom;
                    const float dh = static_cast<float>(h) * zoom;
                    // s and t are the part of the texture the image covers: w = 640 in a 1024
                    // texture gives s = 0.625.
                    const float s = static_cast<float>(w) / static_cast<float>(tw);
                    const float t = static_cast<float>(h) / static_cast<float>(th);
                    TexturedQuad(left, top, dw, dh, s, t);
                }
            }

            // The texels are kept for the next image; a buffer far beyond the host's art is not.
            if (imageTexels.size() > kKeptImageTexels) std::vector<uint32_t>().swap(imageTexels);
            // After the image, the projection is set up again in full, ready for the next 2D
            // drawing.
            projectionMode = kProjectionNoneAfterImage;
            renderState = kRenderStateUnknown;
            SetProjectionMode2D(true, kProjection2D);
        },
        // A failure may come after the model-view was left in window pixels: the next 2D
        // drawing applies the set-up again.
        [&] {
            projectionMode = kProjectionNoneAfterImage;
            renderState = kRenderStateUnknown;
        });
}

void OglDriver::DrawScreenPolygons(const HostScreenPolygon* polygons, int32_t count) {
    GuardSlot("DrawScreenPolygons", [&] {
        // Queued sprites are drawn first, so they are not drawn over these polygons.
        FlushSprites();
        SetRenderState(5);
        SetProjectionMode2D(true, kProjection2D);
        if (!GlReady()) return;
        glDepthMask(GL_FALSE);
        for (int32_t n = 0; polygons && n < count; ++n) {
            const HostScreenPolygon& polygon = polygons[n];
            const Material* material = HostObjectMaterial(polygon.object);
            if (!material) continue;
            // Polygons with a material but no texture keep whatever texture is bound.
            if (material->texture) material->texture->BindClamped();
            material->Apply(false, 0.0f, true);
            if (polygon.vertices && polygon.count > 0) Fan(polygon.vertices, polygon.count);
        }
        // Depth writes come back on only when there was a context, since they were switched off
        // only then.
        glDepthMask(GL_TRUE);
        // The materials set blending, alpha test and texturing over bundle 5.
        renderState = kRenderStateUnknown;
    });
}

void OglDriver::QueueSprite(const HostScreenPolygon& record) {
    // A sprite of no vertices (or a count below 0) is an item that draws nothing; the pool
    // grows only by the vertices copied.
    if (!record.vertices && record.count > 0) return;
    if (spriteItemCount >= kSpriteItemCapacity) return;
    if (record.count > kSpriteVertexCapacity - spriteVertexCount) return;
    const Material* material = HostHolderMaterial(record.object);
    if (!material) return;
    SpriteItem& item = spriteItems[static_cast<size_t>(spriteItemCount++)];
    item.material = material;
    item.firstVertex = spriteVertexCount;
    item.vertexCount = record.count;
    for (int32_t v = 0; v < record.count; ++v) {
        const HostScreenVertex& in = record.vertices[v];
        SpriteVertex& out = spriteVertices[static_cast<size_t>(spriteVertexCount++)];
        // Screen positions are copied as given, with no model transform, unlike translucent
        // vertices.
        out.position = {in.x, in.y, in.z};
        out.u = in.u;
        out.v = in.v;
    }
}

void OglDriver::FlushSprites() {
    if (spriteItemCount == 0) return;
    SetProjectionMode2D(true, kProjection2D);
    SetRenderState(5);
    const bool gl = GlReady();
    // Sprites, like screen polygons, do not write depth.
    if (gl) glDepthMask(GL_FALSE);
    for (int32_t n = 0; gl && n < spriteItemCount; ++n) {
        const SpriteItem& item = spriteItems[static_cast<size_t>(n)];
        if (!item.material) continue;
        if (item.material->texture) item.material->texture->BindClamped();
        item.material->Apply(false, 0.0f, false);
        glBegin(GL_TRIANGLE_FAN);
        for (int32_t v = 0; v < item.vertexCount; ++v) {
            const SpriteVertex& vertex = spriteVertices[static_cast<size_t>(item.firstVertex + v)];
            glTexCoord2f(vertex.u, vertex.v);
            glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
        }
        glEnd();
    }
    // Both sprite queues are emptied even without a context.
    spriteItemCount = 0;
    spriteVertexCount = 0;
    if (gl) glDepthMask(GL_TRUE);
    // The materials set blending, alpha test and texturing over bundle 5.
    renderState = kRenderStateUnknown;
}

bool OglDriver::ApplyEffect(uint32_t type, const void* data) {
    return GuardSlot(
        "ApplyEffect",
        [&]() -> bool {
            // Every effect needs its data, so a null one is ignored.
            if (!data) return true;
            const bool gl = GlReady();
            switch (type) {
                case kEffectSprite: {
                    const auto& e = *static_cast<const SpriteEffect*>(data);
                    if (e.index > 3) return true;
                    const void* object = e.objects[e.index];
                    if (object) {
                        // The result of operation 3 is not used here; the sprite queue later reads
                        // the material at the holder offset.
                        CallHostOperation(object, 3);
                        const float X = static_cast<float>(e.x), Y = static_cast<float>(e.y),
                                    S = static_cast<float>(e.size);
                        // Four quads around the centre, the texture mirrored so that its (1, 1)
                        // corner meets the centre in each.
                        const float quads[4][4][4] = {
                            {{X - S, Y - S, 0, 0}, {X, Y - S, 1, 0}, {X, Y, 1, 1}, {X - S, Y, 0, 1}},
                            {{X, Y - S, 1, 0}, {X + S, Y - S, 0, 0}, {X + S, Y, 0, 1}, {X, Y, 1, 1}},
                            {{X - S, Y, 0, 1}, {X, Y, 1, 1}, {X, Y + S, 1, 0}, {X - S, Y + S, 0, 0}},
                            {{X, Y, 1, 1}, {X + S, Y, 0, 1}, {X + S, Y + S, 0, 0}, {X, Y + S, 1, 0}},
                        };
                        for (const auto& quad : quads) {
                            HostScreenVertex vertices[4]{};
                            for (int v = 0; v < 4; ++v) {
                                vertices[v].x = quad[v][0];
                                vertices[v].y = quad[v][1];
                                vertices[v].z = 1.0f;
                                vertices[v].u = quad[v][2];
                                vertices[v].v = quad[v][3];
                            }
                            HostScreenPolygon record{};
                            record.object = object;
                            record.vertices = vertices;
                            record.count = 4;
                            // The quads are only queued: they draw at the next FlushSprites, not
                            // here.
                            QueueSprite(record);
                        }
                    }
                    SetProjectionMode2D(false, kProjection2D);
                    if (gl) glBindTexture(GL_TEXTURE_2D, 0);
                    // The material is cleared after its texture is unbound, so the next Apply
                    // binds its texture again.
                    currentMaterial = nullptr;  // its texture is no longer bound
                    break;
                }
                case kEffectFog: {
                    const auto& e = *static_cast<const FogEffect*>(data);
                    if (!gl) break;
                    if (e.on) {
                        const GLfloat colour[4] = {static_cast<float>(e.red), static_cast<float>(e.green),
                                                   static_cast<float>(e.blue), 1.0f};
                        // In GL_EXP mode the fog depends only on density; the start and end values
                        // take effect only in linear mode.
                        glFogf(GL_FOG_DENSITY, e.density * 0.25f);
                        glFogfv(GL_FOG_COLOR, colour);
                        glFogi(GL_FOG_MODE, GL_EXP);
                        glFogf(GL_FOG_START, 8000.0f);
                        glFogf(GL_FOG_END, 10000.0f);
                        glEnable(GL_FOG);
                    } else {
                        glDisable(GL_FOG);
                    }
                    break;
                }
                case kEffectTint: {
                    const auto& e = *static_cast<const TintEffect*>(data);
                    renderState = kRenderStateUnknown;
                    SetProjectionMode2D(false, kProjection2D);
                    SetRenderState(5);
                    if (gl) {
                        glEnable(GL_BLEND);
                        glBindTexture(GL_TEXTURE_2D, 0);
                        glDisable(GL_LIGHTING);
                        // With alpha 0.5 both blend factors are 0.5, so each pixel becomes half
                        // the tint plus half what was there: red 1 over a black pixel gives 0.5.
                        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
                        glDepthMask(GL_FALSE);
                        glColor4f(static_cast<float>(e.red), static_cast<float>(e.green),
                                  static_cast<float>(e.blue), 0.5f);
                        const float w = static_cast<float>(width), h = static_cast<float>(height);
                        glBegin(GL_TRIANGLE_STRIP);
                        glVertex2f(0, 0);
                        glVertex2f(0, h);
                        glVertex2f(w, 0);
                        glVertex2f(w, h);
                        glEnd();
                    }
                    renderState = kRenderStateUnknown;
                    break;
                }
                case kEffectAlphaModulation: {
                    const auto& e = *static_cast<const AlphaModulationEffect*>(data);
                    // The setting is only stored here; QueueTranslucent reads it for each polygon
                    // it queues.
                    alphaModulationOn = e.on != 0;
                    alphaModulation = e.factor;
                    break;
                }
                case kEffectFilledRect: {
                    const auto& e = *static_cast<const FilledRectEffect*>(data);
                    SetProjectionMode2D(false, kProjection2D);
                    SetRenderState(5);
                    if (gl) {
                        glBindTexture(GL_TEXTURE_2D, 0);
                        glColor4i(e.red, e.green, e.blue, e.alpha);
                        glBegin(GL_TRIANGLE_STRIP);
                        glVertex2i(e.x0, e.y0);
                        glVertex2i(e.x0, e.y1);
                        glVertex2i(e.x1, e.y0);
                        glVertex2i(e.x1, e.y1);
                        glEnd();
                        // Blending is switched off after the rectangle, outside any bundle, so the
                        // state is marked unknown.
                        glDisable(GL_BLEND);
                    }
                    renderState = kRenderStateUnknown;
                    break;
                }
                case kEffectLineSmooth:
                    SetLineSmoothing(static_cast<const LineSmoothEffect*>(data)->on != 0);
                    // Bundle 7 switches line smoothing on: it must be applied again to do so.
                    renderState = kRenderStateUnknown;
                    break;
                // Unknown effect types are ignored, and the host still receives true.
                default:
                    break;
            }
            return true;
        },
        // No slot reports a failure to the host.
        []() -> bool { return true; });
}

}  // namespace tess::ogl
