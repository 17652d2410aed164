tess_add_fuzzer(config_lists_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/config_lists_fuzz.cpp LIBS tessaral_core hostsim)
