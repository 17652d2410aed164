tess_add_side_by_side(archives_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archives_side_by_side.cpp
                      LIBS tessaral_core hostsim VKRUtil INCLUDES ${PROJECT_SOURCE_DIR}/extension/tests)
