// Every context of this program reports OpenGL 1.3, the last version without glWindowPos,
// and no window-position extension, as the system's generic renderer on Windows (1.1): the
// plug-in's pixel writes then place their raster without it. The drawing tests linked with
// this file run on such contexts. (1.3 and not 1.1: on Linux the loader ends the program at
// a call of an entry the context lacks, where the Windows build's loader does nothing.)
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver_harness.h"
#include "raster_position.h"

namespace {

// Before any context: Mesa reads these once, at its first context.
const bool kForced = [] {
    setenv("MESA_GL_VERSION_OVERRIDE", "1.3", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_window_pos -GL_MESA_window_pos", 1);
    return true;
}();

class Gl13ContextTest : public tess::ogl::testing::DriverTest {};

TEST_F(Gl13ContextTest, ReportsVersion13WithoutWindowPos) {
    ASSERT_TRUE(kForced);
    WriteSettings(tess::ogl::testing::LauncherSettings(64, 48));
    CreateAndInitialize();
    ASSERT_TRUE(Ogl().GlReady());
    EXPECT_EQ(epoxy_gl_version(), 13) << reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_FALSE(tess::ogl::HasWindowPos());
}

}  // namespace
