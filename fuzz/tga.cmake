tess_add_fuzzer(tga_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tga_fuzz.cpp LIBS tess_ogl_core)
