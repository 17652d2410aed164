// A matrix with two GL buffer objects, made and deleted with it: offered for drawing from
// buffers, not used by the driver itself.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gl_context.h"
#include "vkr/matrix.h"

namespace tess::ogl {

class MatrixBuffers {
public:
    // The identity, and two buffer names from the current context (0 without one, or where
    // the context has no buffer objects).
    MatrixBuffers();
    // Deletes the names in the context that made them; once that is gone, so are they.
    ~MatrixBuffers();
    MatrixBuffers(const MatrixBuffers&) = delete;
    MatrixBuffers& operator=(const MatrixBuffers&) = delete;

    vkr::Matrix4 matrix;
    std::array<uint32_t, 2> buffers{};

private:
    platform::ContextHandle owner_ = nullptr;
};

}  // namespace tess::ogl
