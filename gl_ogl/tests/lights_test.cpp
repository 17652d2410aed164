// Scene lights and the nearest-first choice of point lights per object.
#include <epoxy/gl.h>

#include <cmath>

#include "driver_harness.h"

namespace tess::ogl::testing {
namespace {

// MakeLight stores the position in q[3], q[7] and q[11], so each row of four ends with a
// translation. This matrix is the identity rotation with no translation.
const Host3x4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Colour bytes are scaled to 0..1, so 255 gives 1.0, and alpha is 1. The {} start leaves linear
// and quadratic attenuation at zero; constant attenuation is 1.
HostLight MakeLight(int32_t type, vkr::Vec3 position = {}, float range = 10000, Rgb colour = {255, 255, 255}) {
    HostLight light{};
    light.axes = kIdentity;  // forward axis (0, 0, 1)
    light.axes.q[3] = position.x;
    light.axes.q[7] = position.y;
    light.axes.q[11] = position.z;
    light.type = type;
    light.colour[0] = static_cast<float>(colour.r) / 255.0f;
    light.colour[1] = static_cast<float>(colour.g) / 255.0f;
    light.colour[2] = static_cast<float>(colour.b) / 255.0f;
    light.colour[3] = 1;
    light.range = range;
    light.constantAttenuation = 1;
    return light;
}

class LightsTest : public DriverTest {
protected:
    // The settings and an empty archive are written before CreateAndInitialize. The camera is a
    // member, so the pointer passed in slot 31 stays valid for the whole test. Its 640x480
    // rectangle stays the same whatever window size is given.
    void StartScene(int width = 64, int height = 48) {
        WriteSettings(LauncherSettings(width, height));
        WriteEmptyArchive("tess_ogl.tre");
        CreateAndInitialize();
        ASSERT_TRUE(Ogl().GlReady());
        camera.axes = kIdentity;
        camera.axes.q[11] = -20;  // eye at z = -20, looking along +z at the origin
        camera.x1 = 640;
        camera.y1 = 480;
        camera.nearClip = 1;
        camera.farClip = 1000;
        camera.sx = camera.sy = 1;
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
    }

    // The pointer array is cleared first, so a shorter list keeps none of the earlier entries. An
    // empty list passes a count of 0.
    void SetLights(const std::vector<HostLight>& lights) {
        pointers.clear();
        for (const HostLight& l : lights) pointers.push_back(&l);
        Slot(33, static_cast<const HostLight* const*>(pointers.data()), static_cast<int32_t>(pointers.size()));
    }

    // A lit, untextured square at the object's origin, facing the camera (normal -z).
    void DrawLitSquare(float normalZ = -1) {
        // The square spans -5..5 around the origin, 20 units in front of the eye, so the centre
        // pixel (32, 24) of the default 64x48 window falls on it. Texturing is off inside the push
        // and pop, so only the lit colour reaches the pixel, and the pop restores the enable state
        // for later drawing.
        Slot(36, true, int32_t{0}, int32_t{0}, int32_t{640}, int32_t{480});
        Slot(32, &kIdentity);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, normalZ);
        glVertex3f(-5, -5, 0);
        glVertex3f(5, -5, 0);
        glVertex3f(5, 5, 0);
        glVertex3f(-5, 5, 0);
        glEnd();
        glPopAttrib();
    }

    // Only GL_LIGHT0 to GL_LIGHT7 are checked, the eight lights OpenGL guarantees and the most the
    // tests expect in use.
    std::vector<int> EnabledGlLights() {
        std::vector<int> on;
        for (int i = 0; i < 8; ++i) {
            if (glIsEnabled(GL_LIGHT0 + i)) on.push_back(i);
        }
        return on;
    }

    HostCamera camera{};
    std::vector<const HostLight*> pointers;
};

// The light's position is (0, 0, -1, 0) in the next test. A normal of -z faces it and gets full
// red, a normal of +z gets none, and with no light the square is black. Each case starts and
// destroys a fresh scene, so nothing carries over between cases. The corner pixel lies outside the
// square and keeps the cleared colour.
TEST_F(LightsTest, DirectionalLightLightsAPolygonFacingIt) {
    struct Case {
        const char* name;
        bool withLight;
        float normalZ;
        Rgb expected;
    };
    // The light shines along its forward axis (+z), onto the side facing the camera.
    for (const Case& c : {Case{"facing", true, -1, {255, 0, 0}}, Case{"turned away", true, 1, {0, 0, 0}},
                          Case{"no light", false, -1, {0, 0, 0}}}) {
        StartScene();
        Slot(6, 0x001Fu);
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        std::vector<HostLight> lights;
        if (c.withLight) lights.push_back(MakeLight(kLightDirectional, {}, 10000, {255, 0, 0}));
        SetLights(lights);
        DrawLitSquare(c.normalZ);
        Slot(13, 0u);
        EXPECT_EQ(Pixel(32, 24), c.expected) << c.name;
        EXPECT_EQ(Pixel(1, 1), (Rgb{0, 0, 248})) << c.name;
        Destroy();
    }
}

// Negating the identity's forward axis (0, 0, 1) gives (0, 0, -1), and w = 0 marks a directional
// light in GL. As the first global light it takes GL_LIGHT0, which is enabled as soon as the
// lights are set.
TEST_F(LightsTest, DirectionalLightPositionIsTheNegatedForwardAxis) {
    StartScene();
    SetLights({MakeLight(kLightDirectional)});
    ASSERT_EQ(Ogl().globalLights.size(), 1u);
    const Light& light = *Ogl().globalLights[0];
    EXPECT_EQ(light.position[0], 0.0f);
    EXPECT_EQ(light.position[1], 0.0f);
    EXPECT_EQ(light.position[2], -1.0f);
    EXPECT_EQ(light.position[3], 0.0f);
    EXPECT_EQ(light.glLight, static_cast<int32_t>(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
}

// The reach test compares range x 10 with the squared distance: a light of range
// 100 reaches 999 but not 1000.
TEST_F(LightsTest, PointLightReachesSquaredDistance999ButNot1000) {
    struct Case {
        vkr::Vec3 position;
        bool lit;
    };
    // (0, 2, z) with this z is 999.0 in float arithmetic.
    const float z999 = -0x1.f8b2acp+4f;
    // The unlit case (0, 10, -30) is 100 + 900 = 1000 from the object's origin, which is not below
    // 100 x 10, so it stays off.
    for (const Case& c : {Case{{0, 2, z999}, true}, Case{{0, 10, -30}, false}}) {
        StartScene();
        Slot(6, 0x001Fu);
        Slot<bool>(12);
        Slot(31, static_cast<const HostCamera*>(&camera));
        SetLights({MakeLight(2, c.position, 100, {0, 255, 0})});
        DrawLitSquare();
        // This is checked after DrawLitSquare, whose object transform in slot 32 is when point
        // lights take GL lights.
        EXPECT_EQ(glIsEnabled(GL_LIGHT0) == GL_TRUE, c.lit);
        Slot(13, 0u);
        const Rgb centre = Pixel(32, 24);
        if (c.lit) {
            EXPECT_GT(centre.g, 200) << "squared distance 999";
        } else {
            EXPECT_EQ(centre, (Rgb{0, 0, 0})) << "squared distance 1000";
        }
        // The light is pure green, so red stays zero whether or not it reaches.
        EXPECT_EQ(centre.r, 0);
        Destroy();
    }
}

// The first eight directional lights take GL_LIGHT0 to GL_LIGHT7 in host order, and the ninth and
// tenth get -1. The point light, though within reach, finds no free light after the object
// transform.
TEST_F(LightsTest, TenDirectionalLightsTakeAllEightAndNoPointLightIsShown) {
    StartScene();
    std::vector<HostLight> lights(10, MakeLight(kLightDirectional));
    lights.push_back(MakeLight(2, {0, 0, 1}, 10000));
    SetLights(lights);
    Slot(32, &kIdentity);
    ASSERT_EQ(Ogl().globalLights.size(), 10u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Ogl().globalLights[i]->glLight, static_cast<int32_t>(GL_LIGHT0 + i));
    EXPECT_EQ(Ogl().globalLights[8]->glLight, -1);
    EXPECT_EQ(Ogl().pointLights[0]->glLight, -1);
    EXPECT_EQ(EnabledGlLights(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// glLightOfPoint lists each point light's expected GL light as an offset from GL_LIGHT0, in the
// same order as points.
struct ChoiceCase {
    const char* name;
    int globals;
    std::vector<std::pair<float, float>> points;  // (x distance, range) per point light, in host order
    std::vector<int> glLightOfPoint;              // -1: none
    std::vector<int> enabled;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PointLightChoiceTest : public LightsTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Globals come first, then point lights at (x, 0, 0), each |x| from the object's origin. The
// ASSERT shows the lights of types 4 and 7 are not kept among the point lights.
TEST_P(PointLightChoiceTest, NearestInReachTakeTheFreeLights) {
    const ChoiceCase& c = GetParam();
    StartScene();
    std::vector<HostLight> lights;
    for (int i = 0; i < c.globals; ++i) lights.push_back(MakeLight(kLightDirectional));
    for (auto [x, range] : c.points) lights.push_back(MakeLight(3, {x, 0, 0}, range));
    lights.push_back(MakeLight(4));  // ignored types are dropped
    lights.push_back(MakeLight(7));
    SetLights(lights);
    ASSERT_EQ(Ogl().pointLights.size(), c.points.size());
    Slot(32, &kIdentity);
    for (size_t j = 0; j < c.points.size(); ++j) {
        const int expected = c.glLightOfPoint[j] < 0 ? -1 : static_cast<int>(GL_LIGHT0) + c.glLightOfPoint[j];
        EXPECT_EQ(Ogl().pointLights[j]->glLight, expected) << "point light " << j;
    }
    EXPECT_EQ(EnabledGlLights(), c.enabled);
}

// Take the first case. Three globals hold lights 0 to 2, leaving five. The distances 6, 1, 5, 2,
// 4, 3 rank the nearest five as 1 to 5, which take lights 3 to 7 in that order, and distance 6
// gets none. In the third case, the point at 10 with range 1 fails 10 < 100 yet still holds light
// 1, left off, so the next point takes light 2.
INSTANTIATE_TEST_SUITE_P(
    Choices, PointLightChoiceTest,
    ::testing::Values(
        ChoiceCase{"FiveNearestOfSixAfterThreeGlobals",
                   3,
                   {{6, 1e4f}, {1, 1e4f}, {5, 1e4f}, {2, 1e4f}, {4, 1e4f}, {3, 1e4f}},
                   {-1, 3, 7, 4, 6, 5},
                   {0, 1, 2, 3, 4, 5, 6, 7}},
        ChoiceCase{"TiesKeepHostOrder", 0, {{2, 1e4f}, {-2, 1e4f}}, {0, 1}, {0, 1}},
        ChoiceCase{"NearestOutOfReachLeavesItsLightOff", 1, {{10, 1}, {20, 1e4f}}, {-1, 2}, {0, 2}},
        ChoiceCase{"NoLights", 0, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// After clearing, lighting stays enabled with zero ambient, so any lit polygon draws black.
// renderState goes back to kRenderStateUnknown.
TEST_F(LightsTest, NoLightsLeavesLightingOnWithZeroAmbient) {
    StartScene();
    SetLights({MakeLight(kLightDirectional)});
    SetLights({});
    EXPECT_TRUE(Ogl().globalLights.empty());
    EXPECT_TRUE(EnabledGlLights().empty());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat ambient[4] = {1, 1, 1, 1};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (float a : ambient) EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(Ogl().renderState, kRenderStateUnknown);
}

// Lights are placed under the view-only matrix, so a second object transform puts
// them where the first did, whatever the object's own matrix.
TEST_F(LightsTest, RepeatedObjectTransformPlacesPointLightsAlike) {
    StartScene();
    SetLights({MakeLight(5, {1, 2, 3})});
    Host3x4 moved = kIdentity;
    // The object's offset of x 0.5 must not appear in the light's position, which stays at x 1.
    moved.q[3] = 0.5f;
    GLfloat first[4], second[4];
    Slot(32, static_cast<const Host3x4*>(&moved));
    glGetLightfv(GL_LIGHT0, GL_POSITION, first);
    Slot(32, static_cast<const Host3x4*>(&moved));
    glGetLightfv(GL_LIGHT0, GL_POSITION, second);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first[i], second[i]) << i;
    // Eye space of the camera at z = -20: the light at world z 3 is 23 ahead (-z).
    EXPECT_FLOAT_EQ(first[0], 1);
    EXPECT_FLOAT_EQ(first[1], 2);
    EXPECT_FLOAT_EQ(first[2], -23);
}

// Lights are reused from scene to scene: a light of the next scene starts as a new one
// would, with nothing of the light it reuses (colours, range, attenuation).
TEST_F(LightsTest, ANewSceneLightsKeepNothingOfTheLastScene) {
    // The first scene's two point lights carry non-default range, colour and attenuation, and
    // drawing gives one of them a GL light for the second scene to reuse.
    StartScene();
    HostLight point = MakeLight(2, {1, 2, 3}, 50, {10, 20, 30});
    point.linearAttenuation = 0.5f;
    point.quadraticAttenuation = 0.25f;
    SetLights({point, point});
    DrawLitSquare();  // the point lights take GL lights
    ASSERT_NE(Ogl().pointLights[0]->glLight, -1);
    SetLights({MakeLight(0, {}, 10000, {255, 0, 0}), MakeLight(2, {4, 5, 6}, 77, {0, 255, 0})});
    ASSERT_EQ(Ogl().globalLights.size(), 1u);
    ASSERT_EQ(Ogl().pointLights.size(), 1u);
    const Light& ambient = *Ogl().globalLights[0];
    // The new global light's host colour is red, so its green is zero. A value of 20/255 here
    // would be the earlier point light's colour.
    EXPECT_EQ(ambient.diffuse[1], 0.0f) << "no colour of the earlier point light";
    EXPECT_EQ(ambient.linearAttenuation, 0.0f);
    EXPECT_EQ(ambient.quadraticAttenuation, 0.0f);
    // Constant attenuation reads zero even though MakeLight set it to 1, so this light does not
    // take the host's attenuation.
    EXPECT_EQ(ambient.constantAttenuation, 0.0f);
    EXPECT_EQ(ambient.range, 10000.0f);
    GLfloat linear = -1;
    // GL_LIGHT0 itself must also be reset, not only the plug-in's record of it.
    glGetLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &linear);
    EXPECT_EQ(linear, 0.0f);
    const Light& reach = *Ogl().pointLights[0];
    EXPECT_EQ(reach.range, 77.0f);
    EXPECT_EQ(reach.linearAttenuation, 0.0f);
    EXPECT_EQ(reach.glLight, -1) << "chosen again per object, not kept from the last scene";
}

}  // namespace
}  // namespace tess::ogl::testing
