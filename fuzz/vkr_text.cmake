tess_add_fuzzer(vkr_text_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vkr_text_fuzz.cpp LIBS VKRUtil_testing VKRUtil tess_common)
