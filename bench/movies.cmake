tess_add_side_by_side(movies_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/movies_side_by_side.cpp
                      LIBS divx divx_movie_maker tessaral_core hostsim INCLUDES ${PROJECT_SOURCE_DIR}/extension/tests)
