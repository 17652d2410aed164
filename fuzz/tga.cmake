# The reader's own file is compiled in as well, so that it carries coverage.
tess_add_fuzzer(tga_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tga_fuzz.cpp ${PROJECT_SOURCE_DIR}/gl_ogl/textures.cpp
  LIBS tess_ogl_core)
