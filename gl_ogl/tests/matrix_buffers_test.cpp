// The matrix holder with its two buffer objects, against real GL.
#include "matrix_buffers.h"

#include <epoxy/gl.h>

#include <memory>

#include "driver_harness.h"

namespace tess::ogl::testing {
namespace {

using MatrixBuffersTest = DriverTest;

bool IsIdentity(const vkr::Matrix4& m) {
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// A buffer object that holds data under the name, as a program drawing from it would make it.
void Fill(uint32_t name) {
    const float data[4] = {1, 2, 3, 4};
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TEST_F(MatrixBuffersTest, MadeWithTheIdentityAndTwoBuffersThatGoWithIt) {
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    auto first = std::make_unique<MatrixBuffers>();
    EXPECT_TRUE(IsIdentity(first->matrix));
    ASSERT_NE(first->buffers[0], 0u);
    ASSERT_NE(first->buffers[1], 0u);
    EXPECT_NE(first->buffers[0], first->buffers[1]);

    // The names are taken: the context gives others to the next holder.
    MatrixBuffers second;
    for (uint32_t mine : first->buffers) {
        for (uint32_t other : second.buffers) EXPECT_NE(mine, other);
    }

    const auto names = first->buffers;
    for (uint32_t name : names) {
        Fill(name);
        EXPECT_TRUE(glIsBuffer(name));
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(size, 16);
    }
    first.reset();
    for (uint32_t name : names) EXPECT_FALSE(glIsBuffer(name)) << "deleted with the holder";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without a context there are no names to make; the holder still has its matrix.
TEST_F(MatrixBuffersTest, WithoutAContextNoBuffers) {
    MatrixBuffers none;
    EXPECT_TRUE(IsIdentity(none.matrix));
    EXPECT_EQ(none.buffers[0], 0u);
    EXPECT_EQ(none.buffers[1], 0u);
}

}  // namespace
}  // namespace tess::ogl::testing
