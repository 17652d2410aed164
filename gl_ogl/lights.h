// Lights: a host light turned into the parameters of one of GL's eight
// fixed-function lights.
#pragma once

#include <cstdint>

#include "host_records.h"
#include "vkr/matrix.h"

namespace tess::ogl {

inline constexpr int kGlLightCount = 8;
inline constexpr float kDefaultLightRange = 10000.0f;

class Light {
public:
    Light() = default;
    virtual ~Light() = default;

    void SetFromHost(const HostLight& host);
    // Hands the parameters to glLight; the position goes through the current
    // model-view matrix.
    virtual void Apply() const;
    void Enable() const;
    void Disable() const;
    void SetAttenuation(float constant, float linear, float quadratic);
    vkr::Vec3 GetPosition() const { return {position[0], position[1], position[2]}; }

    int32_t glLight = -1;
    float diffuse[4] = {0, 0, 0, 0};
    float ambient[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float position[4] = {0, 0, 0, 1};
    float linearAttenuation = 0.0f;
    float constantAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
    float range = kDefaultLightRange;
};

// A cone-shaped light; offered alongside the plain one.
class SpotLight : public Light {
public:
    virtual void ApplySpot() const;

    float spotDirection[4] = {0, 0, 0, 1};
    float cutOff = 45.0f;
    float exponent = 0.0f;
};

}  // namespace tess::ogl
