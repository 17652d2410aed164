// Materials and the current-material cache.
#include "materials.h"

#include <epoxy/gl.h>

#include "ogl_driver.h"
#include "process_state.h"
#include "slot_guard.h"

namespace tess::ogl {

namespace {

// Textured kinds give ambient and diffuse this white, so the material adds no tint of its own to
// the texture under lighting.
constexpr GLfloat kWhite[4] = {1, 1, 1, 1};

// Ambient and diffuse get the same colour on both faces; specular and emission are left as they
// are.
void SetGlMaterial(const GLfloat colour[4]) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
}

}  // namespace

// Each channel is scaled from 0–255 to 0–1, so red 128 becomes about 0.502. Opacity runs opposite
// to the host's alpha: alpha 0 gives opacity 1, and alpha 255 gives 0.
Material::Material(const HostTexture& host) {
    colour[0] = host.red / 255.0f;
    colour[1] = host.green / 255.0f;
    colour[2] = host.blue / 255.0f;
    colour[3] = host.alpha / 255.0f;
    opacity = static_cast<float>(255 - host.alpha) / 255.0f;
    // With neither colour indices nor an alpha map there is nothing to texture, so only the flat
    // colour is used.
    if (!host.indices && !host.alphaMap) {
        untextured = true;
        return;
    }
    // Applying the current material again is skipped: the texture it bound must stay bound.
    const KeepTextureState keep;
    texture = std::make_unique<Texture>(host);
    // alphaOnly is set when the record has an alpha map but no indices.
    alphaOnly = !host.indices;
    colourKey = host.colourKey != 0;
    // A nonzero host alpha makes the material translucent even without an alpha map.
    translucent = host.alphaMap != nullptr || host.alpha != 0;
}

// The texture is released explicitly before the unique_ptr destroys it.
Material::~Material() {
    if (texture) texture->Release();
}

// A blended call is applied every time, even for the current material, because its alpha can
// change from one call to the next.
void Material::Apply(bool blended, float alpha, bool keyBlended) const {
    if (currentMaterial == this && !blended) return;
    currentMaterial = this;
    if (!platform::HasCurrentContext()) return;

    // For flat colour the alpha comes from the argument, not from opacity, so red with alpha 0.5
    // is drawn half see-through only when blended is true.
    if (untextured) {
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_ALPHA_TEST);
        if (blended) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        const GLfloat c[4] = {colour[0], colour[1], colour[2], alpha};
        glColor4fv(c);
        SetGlMaterial(c);
        return;
    }

    // A textured material that has no texture object binds an empty Texture instead, so unit 0
    // never keeps the previous material's texture.
    static const Texture kNoTexture;
    (texture ? *texture : kNoTexture).Bind(0);
    // The branches are checked in order: alpha map only; colour key when key blending is asked
    // for; translucent; colour key tested; opaque. The first kind that matches decides the state.
    if (alphaOnly) {
        // The map holds transparency (0 opaque), so the factors are reversed.
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        glColor4f(colour[0], colour[1], colour[2], 1.0f);
        SetGlMaterial(colour);
    } else if (colourKey && keyBlended) {
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Host alpha 64 gives opacity about 0.75 here.
        glColor4f(1, 1, 1, opacity);
        SetGlMaterial(kWhite);
    } else if (translucent) {
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, blended ? alpha : opacity);
        SetGlMaterial(kWhite);
    } else if (colourKey) {
        glEnable(GL_ALPHA_TEST);
        // Texels whose alpha is 0.2 or less are dropped, which cuts out the keyed parts without
        // blending.
        glAlphaFunc(GL_GREATER, 0.2f);
        if (blended) {
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        glColor4f(1, 1, 1, blended ? alpha : 1.0f);
        SetGlMaterial(kWhite);
    } else {
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        // Blending is off, but the standard factors are still set, so the next code that enables
        // blending finds them.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        SetGlMaterial(kWhite);
    }
}

// A null record is not an error. If GuardSlot does not return the first lambda's result, the slot
// answers with nullptr.
Material* OglDriver::CreateMaterial(const HostTexture* host) {
    return GuardSlot(
        "CreateMaterial",
        [&]() -> Material* {
            // A missing record gives a plain black material rather than no material.
            if (!host) {
                auto* material = new Material();
                material->untextured = true;
                return material;
            }
            return new Material(*host);
        },
        []() -> Material* { return nullptr; });
}

void OglDriver::DeleteMaterial(Material* material) {
    GuardSlot("DeleteMaterial", [&] {
        if (!material) return;
        // A later material may get the same address; the cache must not mistake it.
        if (material == currentMaterial) currentMaterial = nullptr;
        // Queued items must not reach a material that is gone.
        for (int32_t i = 0; i < translucentPolygonCount; ++i) {
            if (translucentPolygons[static_cast<size_t>(i)].material == material)
                translucentPolygons[static_cast<size_t>(i)].material = nullptr;
        }
        for (int32_t i = 0; i < spriteItemCount; ++i) {
            if (spriteItems[static_cast<size_t>(i)].material == material)
                spriteItems[static_cast<size_t>(i)].material = nullptr;
        }
        // The material is deleted only after the cache and both queues have stopped pointing at
        // it.
        delete material;
    });
}

}  // namespace tess::ogl
