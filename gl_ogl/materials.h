// Materials: colour, opacity, kind and texture built from a host texture record.
#pragma once

#include <memory>

#include "textures.h"

namespace tess::ogl {

class Material {
public:
    Material() = default;
    explicit Material(const HostTexture& host);
    virtual ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Sets the GL state for this material's kind and makes it the current material;
    // nothing when it already is current and `blended` is false.
    void Apply(bool blended, float alpha, bool keyBlended) const;

    float colour[4] = {};
    float opacity = 1.0f;
    bool translucent = false;
    bool colourKey = false;
    bool untextured = false;
    bool alphaOnly = false;
    std::unique_ptr<Texture> texture;
};

}  // namespace tess::ogl
