tess_add_fuzzer(vkr_archive_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vkr_archive_fuzz.cpp LIBS VKRUtil tess_common)
