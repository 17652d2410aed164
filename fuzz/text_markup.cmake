tess_add_fuzzer(text_markup_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_markup_fuzz.cpp LIBS tessaral_core hostsim)
