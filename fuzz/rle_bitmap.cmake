tess_add_fuzzer(rle_bitmap_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rle_bitmap_fuzz.cpp LIBS tess_ogl_core)
