// Polygons, the translucent queue, 3D lines and points.
#include "polygons.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "materials.h"
#include "ogl_driver.h"
#include "process_state.h"
#include "slot_guard.h"

namespace tess::ogl {

namespace {

// Unpacks a 5-6-5 colour into the top bits of each byte: red from bits 11 to 15, green from bits 5
// to 10, blue from bits 0 to 4. For example, 0xFFFF gives 248, 252, 248. It makes no check for a
// current context, so callers test GlReady first.
void ColourFrom565(uint32_t c) {
    glColor3ub(static_cast<GLubyte>((c >> 8) & 0xF8), static_cast<GLubyte>((c >> 3) & 0xFC),
               static_cast<GLubyte>((c << 3) & 0xFF));
}

}  // namespace

const Material* HostObjectMaterial(const void* object) {
    // CallHostOperation gives null for a null object or a null table, so a missing holder falls
    // through to a null material here rather than failing.
    const void* holder = CallHostOperation(object, 2);
    return static_cast<const Material*>(CallHostOperation(holder, 3));
}

const Material* HostHolderMaterial(const void* object) {
    const void* holder = CallHostOperation(object, 2);
    if (!holder) return nullptr;
    const Material* material = nullptr;
    // The pointer is copied out byte by byte, so the holder needs no particular alignment at the
    // offset.
    std::memcpy(&material, static_cast<const uint8_t*>(holder) + kHolderMaterialOffset, sizeof(material));
    return material;
}

bool OglDriver::PushVertexArrays(const vkr::Vec3* positions, const void* second, const vkr::Vec3* normals,
                                 const void* fourth) {
    return GuardSlot(
        "PushVertexArrays",
        [&]() -> bool {
            // The stack has no room past its last record; a push there is dropped.
            if (vertexArrayDepth + 1 >= kVertexArrayRecords) return true;
            // Record 0 is the base and is never written here. Each push fills the record above the
            // current depth and makes it current; the arrays are only referenced, so they must
            // stay valid until the matching pop.
            ++vertexArrayDepth;
            VertexArrays& record = vertexArrays[static_cast<size_t>(vertexArrayDepth)];
            record.positions = positions;
            record.second = second;
            record.normals = normals;
            record.fourth = fourth;
            currentArrays = &record;
            return true;
        },
        []() -> bool { return true; });
}

void OglDriver::PopVertexArrays() {
    GuardSlot("PopVertexArrays", [&] {
        // Depth never goes below 0, so an extra pop leaves the base record current instead of
        // stepping outside the stack.
        if (vertexArrayDepth > 0) --vertexArrayDepth;
        currentArrays = &vertexArrays[static_cast<size_t>(vertexArrayDepth)];
    });
}

void OglDriver::DrawPolygons(const HostPolygon* polygons, int32_t count) {
    GuardSlot("DrawPolygons", [&] {
        // The 3D set-up and bundle 2 are applied even when the list is null.
        Enter3D();
        SetRenderState(2);
        if (!polygons) return;
        const bool gl = GlReady();
        for (int32_t n = 0; n < count; ++n) {
            const HostPolygon& polygon = polygons[n];
            const Material* material = HostObjectMaterial(polygon.object);
            if (!material) continue;
            // A translucent polygon is queued only in a depth view, and outside one it is drawn at
            // once like an opaque one. Queueing comes before the GL check, so the queue fills even
            // without a context.
            if ((material->translucent || material->alphaOnly || (polygon.flags & kPolygonTranslucent)) &&
                depthView) {
                QueueTranslucent(polygon);
                continue;
            }
            if (!gl) continue;
            const bool lit = (polygon.flags & kPolygonUnlit) == 0;
            if (lit) {
                glEnable(GL_LIGHTING);
            } else {
                glDisable(GL_LIGHTING);
            }
            glShadeModel((polygon.flags & kPolygonFlat) ? GL_FLAT : GL_SMOOTH);
            // The lighting, shade model and material are set before the arrays are checked, so a
            // polygon skipped on the next line still leaves them changed.
            material->Apply(false, 0.0f, false);

            const VertexArrays& arrays = *currentArrays;
            if (!arrays.positions || !polygon.vertices || polygon.count <= 0) continue;
            glBegin(GL_TRIANGLE_FAN);
            for (int32_t v = 0; v < polygon.count; ++v) {
                const HostVertexRef& ref = polygon.vertices[v];
                // Normals are sent only for lit polygons and only when the current record has a
                // normal array; unlit ones use no per-vertex normal.
                if (lit && arrays.normals) {
                    const vkr::Vec3& normal = arrays.normals[ref.normal];
                    glNormal3f(normal.x, normal.y, normal.z);
                }
                glTexCoord2f(ref.u, ref.v);
                const vkr::Vec3& p = arrays.positions[ref.position];
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    });
}

void OglDriver::QueueTranslucent(const HostPolygon& polygon) {
    // Without a camera there is no distance to sort by; without vertices or positions to
    // read a polygon that has vertices is not queued. One of fewer than three is (it draws
    // nothing); one of none has no centre, its distance is not a number.
    if (!camera) return;
    // The material is read at the holder's offset here, while DrawPolygons takes it from the
    // holder's operation 3; both must give one, or the polygon is not queued.
    if (polygon.count > 0 && (!polygon.vertices || !currentArrays->positions)) return;
    if (translucentPolygonCount >= kTranslucentPolygonCapacity) return;
    // The test is written as a subtraction, so count plus the used vertices cannot overflow.
    if (polygon.count > kTranslucentVertexCapacity - translucentVertexCount) return;
    const Material* material = HostHolderMaterial(polygon.object);
    if (!material) return;

    TranslucentPolygon& item = translucentPolygons[static_cast<size_t>(translucentPolygonCount)];
    item.flags = polygon.flags;
    item.vertexCount = polygon.count;
    item.firstVertex = translucentVertexCount;
    item.material = material;
    uint32_t alpha = polygon.alpha;
    if (alphaModulationOn) {
        // For example, with alpha 100 and modulation 128, an alpha-only material gives 100 * 128 /
        // 255 = 50, and any other gives 100 * 127 / 255 = 49.
        alpha = material->alphaOnly ? alpha * alphaModulation / 255u : alpha * (255u - alphaModulation) / 255u;
    }
    item.alpha = static_cast<uint8_t>(alpha);

    vkr::Vec3 sum;
    for (int32_t v = 0; v < polygon.count; ++v) {
        const HostVertexRef& ref = polygon.vertices[v];
        TranslucentVertex& out = translucentVertices[static_cast<size_t>(translucentVertexCount++)];
        // Vertices are stored after the model transform, in world space, so the queue can be drawn
        // later under an identity model matrix whatever model was current when it was filled.
        out.position = model.TransformPoint(currentArrays->positions[ref.position]);
        out.u = ref.u;
        out.v = ref.v;
        sum = {sum.x + out.position.x, sum.y + out.position.y, sum.z + out.position.z};
    }
    const vkr::Vec3 centre = sum.DivideScalar(static_cast<float>(polygon.count));
    const float* q = camera->axes.q;
    // The offset is taken from the point at entries 3, 7 and 11 of the camera's axes. Only the
    // squared length is kept, which is enough to order the polygons.
    const vkr::Vec3 offset = centre.Subtract({q[3], q[7], q[11]});
    item.distance2 = vkr::Dot(offset, offset);
    ++translucentPolygonCount;
}

void OglDriver::FlushTranslucent() {
    if (!camera || translucentPolygonCount == 0) return;
    // Polygons without vertices draw nothing; kept, they would fill the queue for good.
    if (translucentVertexCount == 0) {
        translucentPolygonCount = 0;
        return;
    }
    // Queued vertices are already in world space, so the model matrix is reset before the matrices
    // are loaded.
    model.SetIdentity();
    Enter3D();
    SetRenderState(2);
    Load3DMatrices();
    const bool gl = GlReady();
    if (gl) {
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        // Depth writes are off while drawing, so translucent polygons do not hide one another;
        // depth testing still hides them behind opaque ones.
        glDepthMask(GL_FALSE);
    }
    // Far to near; equal distances keep their queue order (the index breaks ties, so an
    // in-place sort gives the stable order without a merge buffer). A distance that is not
    // a number counts as nearest.
    const auto count = static_cast<size_t>(translucentPolygonCount);
    for (size_t i = 0; i < count; ++i) {
        const float d = translucentPolygons[i].distance2;
        // For example, distances 9, NaN, 4, 9 at indices 0 to 3 draw in the order 0, 3, 2, 1.
        translucentOrder[i] = {std::isnan(d) ? -std::numeric_limits<float>::infinity() : d, static_cast<int32_t>(i)};
    }
    std::sort(translucentOrder.begin(), translucentOrder.begin() + static_cast<ptrdiff_t>(count),
              [](const TranslucentOrder& a, const TranslucentOrder& b) {
                  return a.distance2 > b.distance2 || (a.distance2 == b.distance2 && a.index < b.index);
              });
    for (size_t n = 0; n < count; ++n) {
        const int32_t index = translucentOrder[n].index;
        const TranslucentPolygon& item = translucentPolygons[static_cast<size_t>(index)];
        if (!gl || !item.material) continue;
        if (item.flags & kPolygonTranslucent) {
            // The blend amount falls as alpha rises: alpha 0 gives 1.0, alpha 255 gives 0.0, and
            // 51 gives 0.8.
            item.material->Apply(true, static_cast<float>(255 - item.alpha) / 255.0f, false);
        } else {
            item.material->Apply(false, 0.0f, false);
        }
        glBegin(GL_TRIANGLE_FAN);
        for (int32_t v = 0; v < item.vertexCount; ++v) {
            const TranslucentVertex& vertex = translucentVertices[static_cast<size_t>(item.firstVertex + v)];
            glTexCoord2f(vertex.u, vertex.v);
            glVertex3f(vertex.position.x, vertex.position.y, vertex.position.z);
        }
        glEnd();
    }
    if (gl) {
        glColor4f(1, 1, 1, 1);
        glDepthMask(GL_TRUE);
    }
    // Lighting, blending and depth writes were changed directly, so the next SetRenderState must
    // apply its bundle in full.
    renderState = kRenderStateUnknown;
    // Both queues are emptied even without a context, so each frame starts from empty.
    translucentPolygonCount = 0;
    translucentVertexCount = 0;
}

void OglDriver::DrawLine3D(const vkr::Vec3* a, const vkr::Vec3* b, uint32_t colour) {
    GuardSlot("DrawLine3D", [&] {
        // Bundle 1 is applied before the null and context checks.
        SetRenderState(1);
        if (!a || !b || !GlReady()) return;
        ColourFrom565(colour);
        glBegin(GL_LINES);
        glVertex3f(a->x, a->y, a->z);
        glVertex3f(b->x, b->y, b->z);
        glEnd();
    });
}

void OglDriver::DrawIndexedLine3D(int32_t i, int32_t j, uint32_t colour) {
    GuardSlot("DrawIndexedLine3D", [&] {
        const vkr::Vec3* positions = currentArrays->positions;
        if (!positions) return;
        // Through the interface, as the host would call it.
        GlDriver& self = *this;
        // The call goes through the driver interface, so the line takes the same guarded path as a
        // host call. The indices are used as given.
        self.DrawLine3D(&positions[i], &positions[j], colour);
    });
}

void OglDriver::AddPoint3D(const vkr::Vec3* point, uint32_t colour) {
    GuardSlot("AddPoint3D", [&] {
        if (!point || pointCount >= kPointCapacity) return;
        Point3D& out = points[static_cast<size_t>(pointCount++)];
        // Points are stored in world space, like translucent vertices, and drawn later under an
        // identity model.
        out.position = model.TransformPoint(*point);
        // Only the lowest five bits of the colour are used, as an alpha: 0x1F gives 248 / 255,
        // about 0.97. Points draw white.
        out.alpha = static_cast<float>((colour << 3) & 0xFF) / 255.0f;
    });
}

void OglDriver::FlushPoints() {
    if (!camera || pointCount == 0) return;
    // The queue holds world-space positions, so the model matrix is reset first.
    model.SetIdentity();
    Enter3D();
    Load3DMatrices();
    SetRenderState(0);
    if (GlReady()) {
        glDepthMask(GL_FALSE);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Points draw untextured. The texture is unbound and texturing is switched off after
        // SetRenderState, so the bundle cannot turn it back on.
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_POINTS);
        for (int32_t i = 0; i < pointCount; ++i) {
            const Point3D& p = points[static_cast<size_t>(i)];
            glColor4f(1, 1, 1, p.alpha);
            glVertex3f(p.position.x, p.position.y, p.position.z);
        }
        glEnd();
    }
    // The queue is emptied whether or not anything was drawn.
    pointCount = 0;
    if (GlReady()) glDepthMask(GL_TRUE);
    // Texture 0 bound and the colour changed under the material applied last.
    currentMaterial = nullptr;
}

}  // namespace tess::ogl
