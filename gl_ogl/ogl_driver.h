// The OpenGL driver behind the host's graphics-library interface. All of its
// state is in the object; every queue is embedded at its full capacity so that
// no frame allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bitmaps.h"
#include "gl_driver.h"
#include "lights.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "polygons.h"
#include "primitives.h"
#include "starbox.h"
#include "vkr/matrix.h"
#include "vkr/tre_archive.h"

namespace tess::ogl {

// Handed to the host in DriverInfo by GetDriverInfo.
inline constexpr const char* kBanner = "OpenGL Beta [VKR v0.4]";
inline constexpr const char* kSettingsFileName = "TESS_OGL.cfg";
inline constexpr int kVirtualWidth = 640;
inline constexpr int kVirtualHeight = 480;

// projectionMode values.
inline constexpr int32_t kProjection3D = 0;
// kProjection3D, kProjectionNone and the two below are the only values projectionMode is given
// here; the driver starts in kProjectionNone.
inline constexpr int32_t kProjectionNone = 1;
inline constexpr int32_t kProjection2D = 2;
inline constexpr int32_t kProjectionNoneAfterImage = 3;

// renderState: the bundle last applied, or unknown.
inline constexpr int32_t kRenderStateUnknown = 9;

// scalingMode values.
inline constexpr int32_t kScaleTextured = 0;
// kScaleTextured is the driver's starting scalingMode.
inline constexpr int32_t kScalePixelZoom = 1;
inline constexpr int32_t kScaleNone = 2;

// One projection setup: the constructor sets both matrices to the identity, and the viewport stays
// all zeros until it is filled in. The driver keeps one set for the screen and one for the scene.
struct ProjectionSet {
    ProjectionSet();
    vkr::Matrix4 perspective;
    vkr::Matrix4 orthoScreen;
    int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height; y from the bottom
};

// Every interface slot is a virtual override of GlDriver. Because the destructor is private, the
// object can end only through Destroy, which either deletes it or runs its destructor in place.
class OglDriver final : public GlDriver {
public:
    // Sets view and model to the identity and points currentArrays at the first vertex-array
    // record; no GL call is made.
    OglDriver();

    // Interface slots (the numbers are the host's).
    /* 0 */ void* TESS_SLOT_CALL Destroy(uint32_t flags) override;
    /* 1 */ DriverInfo* TESS_SLOT_CALL GetDriverInfo(DriverInfo* out) override;
    /* 2 */ bool TESS_SLOT_CALL Reserved2(uint32_t) override;
    /* 4 */ bool TESS_SLOT_CALL Initialize(const HostWindow* hostWindow, DisplayFormat* displayFormat) override;
    /* 5 */ void TESS_SLOT_CALL Reserved5(uint32_t) override;
    /* 6 */ void TESS_SLOT_CALL SetClearColor(uint32_t colour) override;
    /* 8 */ int32_t TESS_SLOT_CALL Reserved8(uint32_t) override;
    /* 9 */ void TESS_SLOT_CALL Reserved9(uint32_t) override;
    /* 10 */ int32_t TESS_SLOT_CALL Reserved10(uint32_t) override;
    /* 11 */ void TESS_SLOT_CALL Reserved11(uint32_t) override;
    /* 12 */ bool TESS_SLOT_CALL BeginFrame() override;
    /* 13 */ void TESS_SLOT_CALL EndFrame(uint32_t) override;
    /* 14 */ void TESS_SLOT_CALL RequestScreenshot(const char* fileName) override;
    /* 15 */ bool TESS_SLOT_CALL Reserved15() override;
    /* 16 */ void TESS_SLOT_CALL Reserved16(uint32_t, uint32_t) override;
    /* 17 */ void TESS_SLOT_CALL AddPoint3D(const vkr::Vec3* point, uint32_t colour) override;
    /* 18 */ void TESS_SLOT_CALL DrawPixel(int32_t x, int32_t y, uint32_t colour) override;
    /* 19 */ void TESS_SLOT_CALL DrawIndexedLine3D(int32_t i, int32_t j, uint32_t colour) override;
    /* 20 */ void TESS_SLOT_CALL DrawLine3D(const vkr::Vec3* a, const vkr::Vec3* b, uint32_t colour) override;
    /* 21 */ void TESS_SLOT_CALL DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override;
    /* 22 */ void TESS_SLOT_CALL DrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, bool filled) override;
    /* 23 */ void TESS_SLOT_CALL DrawCircle(int32_t x, int32_t y, int32_t radius, uint32_t colour, bool filled) override;
    /* 24 */ void TESS_SLOT_CALL DrawBitmap(Bitmap* bitmap, int32_t x, int32_t y) override;
    /* 25 */ Bitmap* TESS_SLOT_CALL CreateBitmap16(int32_t width, int32_t height, const uint16_t* stream, uint32_t,
                                    const HostPalette* palette) override;
    /* 26 */ Bitmap* TESS_SLOT_CALL CreateBitmap8(int32_t width, int32_t height, const uint8_t* stream, uint32_t,
                                   const HostPalette* palette) override;
    /* 27 */ void TESS_SLOT_CALL DeleteBitmap(Bitmap* bitmap) override;
    /* 28 */ void TESS_SLOT_CALL DrawImage16(const HostImage16* image) override;
    /* 29 */ Material* TESS_SLOT_CALL CreateMaterial(const HostTexture* texture) override;
    /* 30 */ void TESS_SLOT_CALL DeleteMaterial(Material* material) override;
    /* 31 */ void TESS_SLOT_CALL BeginScene(const HostCamera* camera) override;
    /* 32 */ void TESS_SLOT_CALL SetObjectTransform(const Host3x4* matrix) override;
    /* 33 */ void TESS_SLOT_CALL SetLights(const HostLight* const* lights, int32_t count) override;
    /* 34 */ bool TESS_SLOT_CALL PushVertexArrays(const vkr::Vec3* positions, const void* second, const vkr::Vec3* normals,
                                   const void* fourth) override;
    /* 35 */ void TESS_SLOT_CALL PopVertexArrays() override;
    /* 36 */ void TESS_SLOT_CALL BeginView3D(bool clear, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    /* 37 */ void TESS_SLOT_CALL EndView3D() override;
    /* 38 */ void TESS_SLOT_CALL DrawPolygons(const HostPolygon* polygons, int32_t count) override;
    /* 39 */ void TESS_SLOT_CALL DrawScreenPolygons(const HostScreenPolygon* polygons, int32_t count) override;
    /* 40 */ bool TESS_SLOT_CALL ApplyEffect(uint32_t type, const void* data) override;

    // Start-up.
    bool ReadConfig(const std::string& fileName, int32_t& widthOut, int32_t& heightOut, int32_t& scalingModeOut,
                    bool& fullscreenOut);
    void SetupDisplay(platform::WindowHandle window, int32_t width, int32_t height, int depthBits, int stencilBits,
                      bool fullscreen);
    void CreateContext(int pixelFormat, bool fullscreen, const platform::PixelFormatDescriptor& descriptor);

    // Projections and state bundles.
    void SetProjectionMode2D(bool texturing, int32_t mode);
    void Enter3D();
    void Load3DMatrices();
    void BuildProjections(ProjectionSet& set);
    void ApplyViewport(const ProjectionSet& set);
    void SetRenderState(int32_t bundle);

    // Lights.
    void SelectPointLights(const vkr::Vec3& position);
    void ApplyGlobalLights();
    // Used by Teardown on both light lists before the context goes.
    void ClearLights(std::vector<std::unique_ptr<Light>>& list);

    // DrawBitmap's work, inside the slot's boundary.
    void DrawBitmapNow(Bitmap* bitmap, int32_t x, int32_t y);

    // Screenshot of the finished frame, written at the end of the frame.
    void WriteScreenshot();

    // Drawing helpers that the frame and the 2D slots share.
    void FlushBackground();
    void FlushTranslucent();
    void FlushPoints();
    void FlushSprites();
    void QueueTranslucent(const HostPolygon& polygon);
    void QueueSprite(const HostScreenPolygon& record);
    void LoadStarbox(vkr::TreArchive& from);
    void DrawStarbox();

    // True while the driver's GL context exists and is current: no GL call is made
    // otherwise.
    bool GlReady() const { return context != nullptr && platform::CurrentContext() == context; }

    platform::WindowHandle window = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    float scale = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // The device the context draws on; Teardown uses it to make the driver's context current for
    // the release.
    platform::DeviceContext* dc = nullptr;
    // Null until a context exists; while it is null, or another context is current, GlReady is
    // false and the slots that check it do no GL work.
    platform::ContextHandle context = nullptr;
    bool initialized = false;
    int32_t fsaaSamples = 0;
    uint8_t alphaModulation = 0;
    // Reset first in Teardown, before any other member is released.
    std::unique_ptr<BackgroundBuffer> background;
    // Destroyed with the object's members, so it closes only after Teardown has run.
    vkr::TreArchive archive;
    const char* banner = kBanner;
    vkr::Matrix4 view;
    vkr::Matrix4 model;
    // Emptied by ClearLights in Teardown, then shrunk so that their capacity is freed as well.
    std::vector<std::unique_ptr<Light>> globalLights;
    std::vector<std::unique_ptr<Light>> pointLights;
    // Lights of earlier scenes kept for reuse, and the point-light choice's scratch.
    std::vector<std::unique_ptr<Light>> spareLights;
    // lightDistances and lightOrder have no contents that matter between calls; they are kept so
    // that choosing point lights does not allocate each time.
    std::vector<float> lightDistances;
    std::vector<size_t> lightOrder;
    // vertexArrayDepth counts the pushes into vertexArrays, and currentArrays points at the record
    // in use.
    int32_t vertexArrayDepth = 0;
    std::array<VertexArrays, kVertexArrayRecords> vertexArrays{};
    VertexArrays* currentArrays = nullptr;
    bool alphaModulationOn = true;
    int32_t scalingMode = kScaleTextured;
    int32_t directBitmaps = 0;
    bool starboxDrawn = false;
    bool starsRequested = false;
    bool starboxEnabled = false;
    int32_t projectionMode = kProjectionNone;
    int32_t renderState = kRenderStateUnknown;
    bool texturing = false;
    bool depthView = false;
    const HostCamera* camera = nullptr;
    ProjectionSet screenProjection;
    ProjectionSet sceneProjection;
    // Each queue is a fixed array with a separate count of used entries; only the first count
    // entries are live, and DeleteMaterial scans just those.
    std::array<TranslucentVertex, kTranslucentVertexCapacity> translucentVertices{};
    std::array<TranslucentPolygon, kTranslucentPolygonCapacity> translucentPolygons{};
    std::array<TranslucentOrder, kTranslucentPolygonCapacity> translucentOrder{};
    std::array<SpriteVertex, kSpriteVertexCapacity> spriteVertices{};
    std::array<SpriteItem, kSpriteItemCapacity> spriteItems{};
    int32_t translucentVertexCount = 0;
    int32_t translucentPolygonCount = 0;
    int32_t spriteItemCount = 0;
    int32_t spriteVertexCount = 0;
    std::array<Point3D, kPointCapacity> points{};
    int32_t pointCount = 0;
    // Released in Teardown only while the driver's context is current, because its GL objects
    // belong to that context.
    StarboxFaces starboxFaces;
    // Reset in Teardown after the context is gone.
    std::optional<std::string> screenshotName;
    // Kept from image to image so that drawing one allocates nothing (DrawImage16).
    ImageTextures imageTextures;
    // Reused between images along with imageTextures, so its capacity stays allocated after the
    // first image.
    std::vector<uint32_t> imageTexels;  // RGBA, red in the low byte

private:
    // Private, so the host cannot delete the object directly and must go through Destroy.
    ~OglDriver();
    // Frees lights, GL objects and the context; it is called only from the destructor.
    void Teardown();
};

}  // namespace tess::ogl
