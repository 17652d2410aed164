# The reader's own sources are compiled into the target so that the fuzzer sees their coverage.
tess_add_fuzzer(ext_archive_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ext_archive_fuzz.cpp
                ${CMAKE_SOURCE_DIR}/extension/tre_format.cpp
                ${CMAKE_SOURCE_DIR}/extension/archive_registry.cpp LIBS tessaral_core)
