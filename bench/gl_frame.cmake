tess_add_side_by_side(gl_frame_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gl_frame_side_by_side.cpp
                      LIBS tess_ogl_core)
