tess_add_side_by_side(game_files_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/game_files_side_by_side.cpp
                      LIBS tessaral_core hostsim INCLUDES ${PROJECT_SOURCE_DIR}/extension/tests)
