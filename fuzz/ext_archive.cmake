tess_add_fuzzer(ext_archive_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ext_archive_fuzz.cpp LIBS tessaral_core)
