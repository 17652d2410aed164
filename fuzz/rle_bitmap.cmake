# The decoder's own file is compiled in as well, so that it carries coverage.
tess_add_fuzzer(rle_bitmap_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rle_bitmap_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/gl_ogl/bitmaps.cpp LIBS tess_ogl_core)
