tess_add_fuzzer(options_file_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/options_file_fuzz.cpp LIBS tessaral_core launcher_core)
