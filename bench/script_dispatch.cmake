tess_add_benchmark(script_dispatch_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_dispatch_bench.cpp
                   LIBS tessaral_core hostsim)
