find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_AVUTIL REQUIRED IMPORTED_TARGET libavutil)
tess_add_side_by_side(digest_side_by_side SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/digest_side_by_side.cpp
                      LIBS tessaral_core PkgConfig::BENCH_AVUTIL)
