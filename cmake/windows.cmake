# The Windows configuration (cmake/i686-mingw.cmake): only the two libraries a player
# copies into the game folder, from the same sources as the Linux build, with the
# Windows layers in place of the Linux ones. No tests, benchmarks, fuzzers, launcher or
# simulated host here: those run in the Linux builds.
set(TESS_SRC ${CMAKE_SOURCE_DIR})
set(TESS_DIST ${CMAKE_BINARY_DIR}/dist)

# GCC 12 for i686 warns falsely about overlapping copies inside std::string's own code
# at -O2 (a known false alarm of that release); real overlaps are found by the Linux
# sanitizer run.
add_compile_options(-Wno-restrict)

# The C++ run time and the thread library linked in (-static: no libstdc++, libgcc_s or
# libwinpthread DLL beside ours); the system DLLs stay imports.
set(TESS_WINDOWS_LINK_OPTIONS -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

add_library(tess_common STATIC ${TESS_SRC}/common/game_files.cpp ${TESS_SRC}/common/name_index.cpp
            ${TESS_SRC}/common/win32_game_names.cpp
            ${TESS_SRC}/common/win32_file_write.cpp)
target_include_directories(tess_common PUBLIC ${TESS_SRC}/common/include)

file(GLOB TESS_VKR_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/VKRUtil/src/*.cpp)
add_library(VKRUtil STATIC ${TESS_VKR_SOURCES})
target_include_directories(VKRUtil PUBLIC ${TESS_SRC}/VKRUtil/include)
target_link_libraries(VKRUtil PUBLIC tess_common)

# tessaral.dll: the extension's feature code and host layer, the Windows entry point,
# transport and decoder binding.
# The host boundary is the machine's, as in the 32-bit Linux build: entry thunks and real
# calls into host code (extension/host/x86/, the same sources).
enable_language(ASM)
file(GLOB TESS_EXT_SOURCES CONFIGURE_DEPENDS
     ${TESS_SRC}/extension/*.cpp
     ${TESS_SRC}/extension/host/*.cpp
     ${TESS_SRC}/extension/host/x86/*.cpp
     ${TESS_SRC}/extension/host/x86/*.S)
list(REMOVE_ITEM TESS_EXT_SOURCES
     ${TESS_SRC}/extension/entry.cpp
     ${TESS_SRC}/extension/http_client.cpp
     ${TESS_SRC}/extension/movie_loader.cpp
     ${TESS_SRC}/extension/page_memory.cpp)
file(GLOB TESS_EXT_WIN32_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/extension/platform/win32_*.cpp)
list(REMOVE_ITEM TESS_EXT_WIN32_SOURCES ${TESS_SRC}/extension/platform/win32_entry.cpp)
add_library(tessaral_core STATIC ${TESS_EXT_SOURCES} ${TESS_EXT_WIN32_SOURCES})
target_include_directories(tessaral_core PUBLIC ${TESS_SRC}/extension)
target_link_libraries(tessaral_core PUBLIC tess_common wininet kernel32)
target_compile_definitions(tessaral_core PUBLIC ${TESS_SCOREBOARD_DEFINITIONS})
set_property(SOURCE ${TESS_SRC}/extension/sim_check.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             TESS_SIM_DIGEST="${TESS_SIM_DIGEST}")
# Each binary carries its own GetTickCount64 slot, so that it loads on Windows XP.
set(TESS_WINDOWS_XP_SUPPORT ${TESS_SRC}/common/win32_tick_count.cpp)
add_library(tessaral SHARED ${TESS_SRC}/extension/platform/win32_entry.cpp ${TESS_SRC}/extension/platform/tessaral.def
            ${TESS_WINDOWS_XP_SUPPORT})
target_link_libraries(tessaral PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessaral_core>")
target_link_options(tessaral PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})

# tess_ogl.dll: the driver, its utility library, the WGL/GDI/window layer.
file(GLOB TESS_OGL_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/gl_ogl/*.cpp)
list(REMOVE_ITEM TESS_OGL_SOURCES ${TESS_SRC}/gl_ogl/plugin.cpp)
file(GLOB TESS_OGL_WIN32_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/gl_ogl/platform/win32_*.cpp)
list(APPEND TESS_OGL_WIN32_SOURCES ${TESS_SRC}/gl_ogl/platform/clear_drawable.cpp)
add_library(tess_ogl SHARED ${TESS_OGL_SOURCES} ${TESS_OGL_WIN32_SOURCES} ${TESS_SRC}/gl_ogl/tess_ogl.def
            ${TESS_WINDOWS_XP_SUPPORT})
target_include_directories(tess_ogl PRIVATE ${TESS_SRC}/gl_ogl ${TESS_SRC}/gl_ogl/platform/win32_gl)
target_link_libraries(tess_ogl PRIVATE VKRUtil tess_common glu32 opengl32 gdi32 user32 kernel32)
target_link_options(tess_ogl PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})

# Tessaral Launcher.exe, the program the player starts.
include(${TESS_SRC}/Launcher/win32/launcher.cmake)

# The files a player copies into the game folder, under the names the host loads.
foreach(dll tessaral tess_ogl)
  set_target_properties(${dll} PROPERTIES PREFIX "" OUTPUT_NAME ${dll} RUNTIME_OUTPUT_DIRECTORY ${TESS_DIST})
endforeach()

# The Windows tests, run under Wine by ctest (cmake/wine_tests.cmake): a stand-in for the
# game's executable (its image over 0x400000-0x600000, importing tessaral.dll by the four
# names), a probe that sends one score through WinINet, a probe of Windows threads, and a
# window on the X server and in a virtual desktop.
option(TESS_WINDOWS_TESTS "Build the Windows test programs and run them under Wine with ctest" OFF)
if(TESS_WINDOWS_TESTS)
  enable_testing()
  include(${TESS_SRC}/cmake/wine_tests.cmake)
  set(TESS_WT ${TESS_SRC}/scripts/windows-test)
  # The game's image layout: based at 0x400000, its code range 0x401000-0x600000.
  set(TESS_HOST_IMAGE_LAYOUT -Wl,--image-base=0x400000 -Wl,--section-start=.host=0x401000 -Wl,-Ttext=0x600000
      -Wl,--disable-dynamicbase -Wl,--disable-reloc-section)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/libtessaral_imports.a
                     COMMAND ${TESS_MINGW_PREFIX}-dlltool -d ${TESS_WT}/tessaral_imports.def
                             -l ${CMAKE_BINARY_DIR}/libtessaral_imports.a
                     DEPENDS ${TESS_WT}/tessaral_imports.def)
  add_custom_target(tessaral_imports DEPENDS ${CMAKE_BINARY_DIR}/libtessaral_imports.a)

  # Stand-ins for the game's executable, importing tessaral.dll: the attach's patches, and
  # (thread_state_standin) an archive routine that raises and handles an exception of its
  # own while the host's FPU runs at a lowered precision, reached through the start-up hook.
  foreach(standin host_standin thread_state_standin)
    add_executable(${standin} ${TESS_WT}/${standin}.c)
    add_dependencies(${standin} tessaral_imports tessaral)
    target_link_libraries(${standin} PRIVATE ${CMAKE_BINARY_DIR}/libtessaral_imports.a)
    target_link_options(${standin} PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})
    tess_add_wine_test(wine_${standin} COMMAND ${standin} FILES $<TARGET_FILE:tessaral>)
  endforeach()

  # The player's movie decoder as decoders of its time are (its chain checked, exceptions of
  # its own raised and handled, or on request one passed on from its start), and a stand-in
  # for the game that plays a movie through it.
  add_library(divx_standin SHARED ${TESS_WT}/divx_standin.c)
  set_target_properties(divx_standin PROPERTIES PREFIX "" OUTPUT_NAME divx)
  target_link_options(divx_standin PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
  add_executable(movie_standin ${TESS_WT}/movie_standin.c)
  add_dependencies(movie_standin tessaral_imports tessaral)
  target_link_libraries(movie_standin PRIVATE ${CMAKE_BINARY_DIR}/libtessaral_imports.a)
  target_include_directories(movie_standin PRIVATE ${TESS_SRC}/hostsim/tests)
  target_link_options(movie_standin PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_movie_standin COMMAND movie_standin
                     FILES $<TARGET_FILE:tessaral> $<TARGET_FILE:divx_standin>)

  add_executable(upload_probe ${TESS_WT}/upload_probe.cpp)
  target_link_libraries(upload_probe PRIVATE tessaral_core ws2_32)
  target_link_options(upload_probe PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_upload_probe COMMAND upload_probe)

  # Boards that hold the upload (silent, a byte at a time) are given up in time.
  add_executable(upload_bound_probe ${TESS_WT}/upload_bound_probe.cpp)
  target_link_libraries(upload_bound_probe PRIVATE tessaral_core ws2_32)
  target_link_options(upload_bound_probe PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_upload_bound_probe COMMAND upload_bound_probe TIMEOUT 120)
  # The process's memory as handlers reach it: kept ranges, the stack's growth, a fault in a
  # handler's own code caught by the host, an overflow of the thread's stack.
  add_executable(host_memory_probe ${TESS_WT}/host_memory_probe.cpp)
  target_link_libraries(host_memory_probe PRIVATE tessaral_core)
  target_include_directories(host_memory_probe PRIVATE ${TESS_SRC}/hostsim/tests)
  target_link_options(host_memory_probe PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_host_memory_probe COMMAND host_memory_probe)

  # The boundary between host code and the handlers: a handler out of memory with every
  # later allocation failing (operator new replaced), one that pushes past its room, and a
  # thunk fault's line in the debug log.
  add_executable(boundary_probe ${TESS_WT}/boundary_probe.cpp ${TESS_SRC}/common/testing/allocation_failure.cpp)
  target_link_libraries(boundary_probe PRIVATE tessaral_core)
  target_include_directories(boundary_probe PRIVATE ${TESS_SRC}/common/testing)
  target_link_options(boundary_probe PRIVATE ${TESS_HOST_IMAGE_LAYOUT} ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_boundary_probe COMMAND boundary_probe)

  add_executable(thread_probe ${TESS_WT}/thread_probe.c)
  target_link_options(thread_probe PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_thread_probe COMMAND thread_probe)

  # The whole site table through the real tessaral.dll: a stand-in for the game's
  # executable that imports it, with the extension's own code linked in for the table.
  enable_language(ASM)
  tess_add_wine_gtest(wine_sites_test
                      SOURCES ${TESS_SRC}/hostsim/tests/wine_sites_test.cpp ${TESS_SRC}/hostsim/machine_launch.S
                      LIBS tessaral_core ${CMAKE_BINARY_DIR}/libtessaral_imports.a
                      FILES $<TARGET_FILE:tessaral> ${TESS_SRC}/hostsim/tests/wine/ts_options.cfg)
  add_dependencies(wine_sites_test tessaral_imports tessaral)
  target_include_directories(wine_sites_test PRIVATE ${TESS_SRC}/hostsim/include ${TESS_SRC}/hostsim/tests ${TESS_WT})
  # A main thread stack of 8 MiB: the host's stack of its tests lies far below the tests' frames.
  target_link_options(wine_sites_test PRIVATE ${TESS_HOST_IMAGE_LAYOUT} -Wl,--stack,0x800000)
  # A GoogleTest program that runs no test fails, and the harness does not count it a pass.
  tess_add_wine_test(wine_gtest_no_test_fails COMMAND wine_sites_test ARGS --gtest_filter=NoSuchSuite.*
                     FILES $<TARGET_FILE:tessaral> ${TESS_SRC}/hostsim/tests/wine/ts_options.cfg)
  set_tests_properties(wine_gtest_no_test_fails PROPERTIES
                       PASS_REGULAR_EXPRESSION "run-wine-test: no test ran \\(exit status 1\\)")

  # Whole-file writes through Windows' own file functions.
  tess_add_wine_gtest(wine_game_files SOURCES ${TESS_SRC}/common/tests/win32/game_files_win32_test.cpp
                      LIBS tess_common)

  # A window on the session's X server, and a screen of a virtual desktop's size.
  add_executable(display_probe ${TESS_WT}/display_probe.c)
  target_link_libraries(display_probe PRIVATE user32 gdi32)
  target_link_options(display_probe PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
  tess_add_wine_test(wine_display_probe COMMAND display_probe ARGS 1280x1024 DISPLAY)
  tess_add_wine_test(wine_desktop_probe COMMAND display_probe ARGS 800x600 DESKTOP 800x600)

  include(${TESS_SRC}/gl_ogl/tests/win32/windows_tests.cmake)
endif()
