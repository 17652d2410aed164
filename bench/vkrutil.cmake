tess_add_benchmark(vkrutil_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vkrutil_bench.cpp LIBS VKRUtil_testing VKRUtil)
