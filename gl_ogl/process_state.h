// The plug-in's process-wide items; everything else belongs to a driver.
#pragma once

#include <cstdint>

namespace tess::ogl {

class Material;

// The material applied last, so that applying it again can be skipped. Only
// compared, never followed.
extern const Material* currentMaterial;
// The star-box faces are still to be loaded; set to false once, never back.
extern bool starboxPending;
// Upper bound of texture anisotropy.
extern int32_t maxAnisotropy;

inline constexpr int32_t kDefaultMaxAnisotropy = 4;

}  // namespace tess::ogl
