# The readers' own sources are compiled into the target so that the fuzzer sees their coverage.
tess_add_fuzzer(ext_config_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ext_config_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/extension/tre_format.cpp ${CMAKE_SOURCE_DIR}/extension/archive_registry.cpp
                ${CMAKE_SOURCE_DIR}/extension/tess1_config.cpp ${CMAKE_SOURCE_DIR}/extension/config_reader.cpp
                ${CMAKE_SOURCE_DIR}/extension/bounded_format.cpp LIBS tessaral_core)
