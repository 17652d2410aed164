tess_add_fuzzer(score_url_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/score_url_fuzz.cpp LIBS tessaral_core)
