# Windows programs run as tests under Wine (the mingw tree with -DTESS_WINDOWS_TESTS=ON).
# One Wine session serves the whole ctest run (scripts/windows-test/wine-session): the
# wrapper that runs Wine under qemu-i386, the prefix, an X server with a window manager and
# one persistent wineserver. The CTest fixture "wine" starts it before the first test that
# needs it and stops it after the last, so `ctest --test-dir <this build>` is all it takes.
#
# tess_add_wine_test(<name> COMMAND <exe target or .exe path> [ARGS ...] [FILES <file> ...]
#                    [DISPLAY] [DESKTOP <WxH>] [TIMEOUT <s>])
#   runs the program in a fresh folder of its own, <build>/wine-tests/<name>, holding a
#   copy of it and of FILES (paths or generator expressions such as $<TARGET_FILE:tessaral>).
#   DISPLAY gives it the session's X server; DESKTOP runs it inside a Wine virtual desktop
#   of that size (explorer /desktop=<name>,<WxH>; the X server comes with it). Tests with
#   either take turns, DESKTOP ones after all DISPLAY ones (a virtual desktop's size
#   shows in the session's later processes on the display).
#   Pass: exit status 0, or 137 after a last line "0 failure(s)" or GoogleTest's
#   "[  PASSED  ] N tests." with N at least 1 (the wineserver may kill a process about a
#   second after its last thread ends); output with "[  PASSED  ] 0 tests." never passes. Programs flush their output and end with
#   TerminateProcess(GetCurrentProcess(), code); tess_wine_gtest_main does so for GoogleTest.
#
# tess_add_wine_gtest(<name> SOURCES ... [LIBS ...] [FILES ...] [DISPLAY] [DESKTOP <WxH>] [TIMEOUT <s>])
#   builds a GoogleTest program (GoogleTest built for mingw from /usr/src/googletest, with
#   a main that ends as above) and adds it with tess_add_wine_test.

set(TESS_WINE_SESSION ${CMAKE_BINARY_DIR}/wine)
set(TESS_WINE_TEST_ROOT ${CMAKE_BINARY_DIR}/wine-tests)
set(TESS_WINE_SCRIPTS ${CMAKE_SOURCE_DIR}/scripts/windows-test)

add_test(NAME wine_session_start COMMAND ${TESS_WINE_SCRIPTS}/wine-session start ${TESS_WINE_SESSION})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 900)
add_test(NAME wine_session_stop COMMAND ${TESS_WINE_SCRIPTS}/wine-session stop ${TESS_WINE_SESSION})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120)

function(tess_add_wine_test name)
  cmake_parse_arguments(W "DISPLAY" "COMMAND;DESKTOP;TIMEOUT" "ARGS;FILES" ${ARGN})
  if(NOT W_COMMAND)
    message(FATAL_ERROR "tess_add_wine_test(${name}): COMMAND is required")
  endif()
  if(TARGET ${W_COMMAND})
    set(exe $<TARGET_FILE:${W_COMMAND}>)
  else()
    set(exe ${W_COMMAND})
  endif()
  set(options)
  if(W_DISPLAY)
    list(APPEND options --display)
  endif()
  if(W_DESKTOP)
    list(APPEND options --desktop ${W_DESKTOP})
  endif()
  foreach(f IN LISTS W_FILES)
    list(APPEND options --file ${f})
  endforeach()
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${TESS_WINE_SCRIPTS}/run-wine-test ${TESS_WINE_SESSION} ${TESS_WINE_TEST_ROOT}/${name}
                   ${options} -- ${exe} ${W_ARGS})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${W_TIMEOUT} LABELS wine)
  # Wine keeps one set of display settings for the session: a virtual desktop's size
  # shows in every later process on the display, so these take turns, and the desktops
  # come after the plain display tests.
  if(W_DISPLAY OR W_DESKTOP)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_display)
  endif()
  if(W_DESKTOP)
    set_property(GLOBAL APPEND PROPERTY TESS_WINE_DESKTOP_TESTS ${name})
  elseif(W_DISPLAY)
    set_property(GLOBAL APPEND PROPERTY TESS_WINE_DISPLAY_TESTS ${name})
  endif()
endfunction()

function(tess_order_wine_desktop_tests)
  get_property(desktops GLOBAL PROPERTY TESS_WINE_DESKTOP_TESTS)
  get_property(displays GLOBAL PROPERTY TESS_WINE_DISPLAY_TESTS)
  if(desktops AND displays)
    set_tests_properties(${desktops} PROPERTIES DEPENDS "${displays}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tess_order_wine_desktop_tests)

# GoogleTest for mingw, from the Debian source package.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
add_library(tess_wine_gtest_main STATIC ${TESS_WINE_SCRIPTS}/gtest_main.cpp)
target_link_libraries(tess_wine_gtest_main PUBLIC GTest::gtest GTest::gmock)

function(tess_add_wine_gtest name)
  cmake_parse_arguments(G "DISPLAY" "DESKTOP;TIMEOUT" "SOURCES;LIBS;FILES;ARGS" ${ARGN})
  add_executable(${name} ${G_SOURCES})
  target_link_libraries(${name} PRIVATE ${G_LIBS} tess_wine_gtest_main)
  target_link_options(${name} PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
  set(pass)
  if(G_DISPLAY)
    list(APPEND pass DISPLAY)
  endif()
  if(G_DESKTOP)
    list(APPEND pass DESKTOP ${G_DESKTOP})
  endif()
  if(G_TIMEOUT)
    list(APPEND pass TIMEOUT ${G_TIMEOUT})
  endif()
  tess_add_wine_test(${name} COMMAND ${name} ARGS ${G_ARGS} FILES ${G_FILES} ${pass})
endfunction()
