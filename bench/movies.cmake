tess_add_benchmark(movies_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movies_bench.cpp
                   LIBS divx divx_movie_maker tessaral_core hostsim)
