tess_add_side_by_side(variable_tables_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/variable_tables_side_by_side.cpp
                      LIBS VKRUtil)
