tess_add_fuzzer(movie_file_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movie_file_fuzz.cpp LIBS tessaral_core hostsim)
