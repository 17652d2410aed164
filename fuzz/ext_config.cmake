tess_add_fuzzer(ext_config_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ext_config_fuzz.cpp LIBS tessaral_core)
