// Scene-wide lights keep GL's first lights for the scene; point lights are chosen
// per object from the lights left free, nearest first.
#include "lights.h"

#include <epoxy/gl.h>

#include <vector>

#include "ogl_driver.h"
#include "slot_guard.h"

namespace tess::ogl {

namespace {

bool IsPointType(int32_t type) { return type == 2 || type == 3 || type == 5; }

void CopyColour(float (&to)[4], const float (&from)[4]) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
}

void SetVec4(float (&to)[4], float x, float y, float z, float w) {
    to[0] = x;
    to[1] = y;
    to[2] = z;
    to[3] = w;
}

}  // namespace

void Light::SetFromHost(const HostLight& host) {
    vkr::Matrix4 m;
    m.FromHost3x4(host.axes);
    if (host.type == kLightAmbient) {
        CopyColour(ambient, host.colour);
        SetVec4(position, 0, 0, 0, 0);
    } else if (host.type == kLightDirectional) {
        // Negated forward axis: the light shines along the host's forward axis.
        CopyColour(diffuse, host.colour);
        SetVec4(position, -m.m[8], -m.m[9], -m.m[10], 0);
        SetVec4(ambient, 0, 0, 0, 1);
    } else if (IsPointType(host.type)) {
        CopyColour(diffuse, host.colour);
        SetVec4(position, m.m[12], m.m[13], m.m[14], 1);
        SetVec4(ambient, 0, 0, 0, 1);
        linearAttenuation = host.linearAttenuation;
        constantAttenuation = host.constantAttenuation;
        quadraticAttenuation = host.quadraticAttenuation;
        range = host.range;
    }
}

void Light::Apply() const {
    if (glLight < 0) return;
    const auto id = static_cast<GLenum>(glLight);
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    glLightfv(id, GL_POSITION, position);
    glLightf(id, GL_LINEAR_ATTENUATION, linearAttenuation);
    glLightf(id, GL_CONSTANT_ATTENUATION, constantAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, quadraticAttenuation);
}

void Light::Enable() const {
    if (glLight >= 0) glEnable(static_cast<GLenum>(glLight));
}

void Light::Disable() const {
    if (glLight >= 0) glDisable(static_cast<GLenum>(glLight));
}

void Light::SetAttenuation(float constant, float linear, float quadratic) {
    constantAttenuation = constant;
    linearAttenuation = linear;
    quadraticAttenuation = quadratic;
}

void SpotLight::ApplySpot() const {
    Apply();
    if (glLight < 0) return;
    const auto id = static_cast<GLenum>(glLight);
    glLightfv(id, GL_SPOT_DIRECTION, spotDirection);
    glLightf(id, GL_SPOT_CUTOFF, cutOff);
    glLightf(id, GL_SPOT_EXPONENT, exponent);
}

// The lights go to the spares, which the next SetLights takes from: a scene's lights cost
// no allocation once as many have been seen.
void OglDriver::ClearLights(std::vector<std::unique_ptr<Light>>& list) {
    for (auto& light : list) spareLights.push_back(std::move(light));
    list.clear();
}

void OglDriver::SetLights(const HostLight* const* lights, int32_t count) {
    GuardSlot("SetLights", [&] {
        ClearLights(globalLights);
        ClearLights(pointLights);
        const bool gl = GlReady();
        if (gl) {
            const GLfloat zero[4] = {0, 0, 0, 0};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        }
        for (int32_t i = 0; lights && i < count; ++i) {
            const HostLight* host = lights[i];
            if (!host) continue;
            const bool global = host->type == kLightAmbient || host->type == kLightDirectional;
            if (!global && !IsPointType(host->type)) continue;  // ignored types are dropped
            std::unique_ptr<Light> light;
            if (spareLights.empty()) {
                light = std::make_unique<Light>();
            } else {
                light = std::move(spareLights.back());
                spareLights.pop_back();
                *light = Light{};
            }
            light->SetFromHost(*host);
            (global ? globalLights : pointLights).push_back(std::move(light));
        }
        // Room for all of them among the spares, made now rather than at the next scene.
        spareLights.reserve(globalLights.size() + pointLights.size());
        model.SetIdentity();
        projectionMode = kProjectionNone;
        Enter3D();
        if (gl) glEnable(GL_LIGHTING);
        ApplyGlobalLights();
        renderState = kRenderStateUnknown;
    });
}

void OglDriver::ApplyGlobalLights() {
    const size_t shown = std::min<size_t>(globalLights.size(), kGlLightCount);
    for (size_t i = 0; i < shown; ++i) globalLights[i]->glLight = static_cast<int32_t>(GL_LIGHT0 + i);
    if (!GlReady()) return;
    for (int i = 0; i < kGlLightCount; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    for (size_t i = 0; i < shown; ++i) {
        globalLights[i]->Apply();
        globalLights[i]->Enable();
    }
}

void OglDriver::SelectPointLights(const vkr::Vec3& p) {
    const size_t g = globalLights.size();
    const size_t n = pointLights.size();
    const bool gl = GlReady();
    if (gl) {
        for (size_t i = g; i < static_cast<size_t>(kGlLightCount); ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    }
    if (g >= static_cast<size_t>(kGlLightCount) || n == 0) return;

    // Scratch kept by the driver: grows with the most point lights seen, then stays.
    std::vector<float>& d2 = lightDistances;
    std::vector<size_t>& order = lightOrder;
    d2.resize(n);
    order.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const vkr::Vec3 d = pointLights[j]->GetPosition().Subtract(p);
        d2[j] = d.x * d.x + d.y * d.y + d.z * d.z;
        order[j] = j;
    }
    // Nearest first; a swap only on strictly smaller, so ties keep list order.
    for (size_t pass = 0; pass < n; ++pass) {
        for (size_t k = 0; k + 1 < n; ++k) {
            if (d2[order[k + 1]] < d2[order[k]]) std::swap(order[k], order[k + 1]);
        }
    }
    // A light out of reach leaves its GL light off for this object; the slot is
    // not passed on.
    for (size_t k = 0; g + k < static_cast<size_t>(kGlLightCount) && k < n; ++k) {
        Light& light = *pointLights[order[k]];
        if (light.range * 10.0f > d2[order[k]]) {
            light.glLight = static_cast<int32_t>(GL_LIGHT0 + g + k);
            if (gl) {
                light.Apply();
                light.Enable();
            }
        }
    }
}

}  // namespace tess::ogl
