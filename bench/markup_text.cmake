tess_add_benchmark(markup_text_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_text_bench.cpp
                   LIBS tessaral_core hostsim)
if(TARGET markup_text_bench)
  target_include_directories(markup_text_bench PRIVATE ${CMAKE_SOURCE_DIR}/extension/tests)
endif()
