/*
 * Defines the process-wide drawing state and its start values.
 */
#include "process_state.h"

namespace tess::ogl {

const Material* currentMaterial = nullptr;
bool starboxPending = true;
int32_t maxAnisotropy = kDefaultMaxAnisotropy;

}  // namespace tess::ogl
