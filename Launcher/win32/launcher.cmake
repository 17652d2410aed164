# The Win32 launcher in the Windows build (included from cmake/windows.cmake): the core,
# the front end on user32, gdi32 and comctl32, and "Tessaral Launcher.exe" in dist/.
set(TESS_LAUNCHER ${TESS_SRC}/Launcher)
file(GLOB TESS_LAUNCHER_CORE_SOURCES CONFIGURE_DEPENDS ${TESS_LAUNCHER}/core/*.cpp)
add_library(launcher_core STATIC ${TESS_LAUNCHER_CORE_SOURCES})
target_include_directories(launcher_core PUBLIC ${TESS_LAUNCHER}/core)
target_link_libraries(launcher_core PUBLIC tess_common)

file(GLOB TESS_LAUNCHER_WIN32_SOURCES CONFIGURE_DEPENDS ${TESS_LAUNCHER}/win32/*.cpp)
list(REMOVE_ITEM TESS_LAUNCHER_WIN32_SOURCES ${TESS_LAUNCHER}/win32/main.cpp)
add_library(launcher_win32 STATIC ${TESS_LAUNCHER_WIN32_SOURCES})
target_include_directories(launcher_win32 PUBLIC ${TESS_LAUNCHER}/win32)
target_link_libraries(launcher_win32 PUBLIC launcher_core comctl32 gdi32 user32 kernel32)
# The headers' oldest Windows: nothing newer than XP may be called by accident.
target_compile_definitions(launcher_win32 PUBLIC WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600)

add_executable(tessaral_launcher WIN32 ${TESS_LAUNCHER}/win32/main.cpp ${TESS_WINDOWS_XP_SUPPORT})
target_link_libraries(tessaral_launcher PRIVATE launcher_win32)
target_link_options(tessaral_launcher PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
set_target_properties(tessaral_launcher PROPERTIES OUTPUT_NAME "Tessaral Launcher" RUNTIME_OUTPUT_DIRECTORY ${TESS_DIST})

# Test programs for Wine (not for the game folder): the option-file table through the
# Win32 dialog, and a stand-in for the programs the launcher starts, which records its
# own name in "started.txt" and exits.
add_executable(launcher_option_files_test ${TESS_LAUNCHER}/win32/tests/option_files_win32_test.cpp)
target_include_directories(launcher_option_files_test PRIVATE ${TESS_LAUNCHER}/tests)
target_link_libraries(launcher_option_files_test PRIVATE launcher_win32)
target_link_options(launcher_option_files_test PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
add_executable(launcher_start_standin WIN32 ${TESS_LAUNCHER}/win32/tests/start_standin.c)
target_link_options(launcher_start_standin PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
add_executable(launcher_forms_desktop_test ${TESS_LAUNCHER}/win32/tests/forms_desktop_test.cpp)
target_link_libraries(launcher_forms_desktop_test PRIVATE launcher_win32)
target_link_options(launcher_forms_desktop_test PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})
set_target_properties(launcher_option_files_test launcher_start_standin launcher_forms_desktop_test PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher-tests)

# Under Wine with ctest (cmake/wine_tests.cmake, included later by cmake/windows.cmake,
# hence deferred): the table through the dialog on the session's X server and in a virtual
# desktop, and the launcher driven on screen by xdotool, its screenshots kept in
# wine-tests/wine_launcher_on_screen.
function(tess_launcher_wine_tests)
  tess_add_wine_test(wine_launcher_option_files COMMAND launcher_option_files_test DISPLAY TIMEOUT 300)
  tess_add_wine_test(wine_launcher_option_files_desktop COMMAND launcher_option_files_test DESKTOP 1024x768
                     TIMEOUT 300)
  add_test(NAME launcher_exe_imports
           COMMAND ${TESS_LAUNCHER}/win32/tests/check_launcher_exe.sh $<TARGET_FILE:tessaral_launcher>)
  tess_add_wine_test(wine_launcher_forms_desktop COMMAND launcher_forms_desktop_test DESKTOP 1024x768 TIMEOUT 300)
  # The front end's own rules (starts, a control or a form that cannot be made, tool tip,
  # code page).
  tess_add_wine_gtest(wine_launcher_win32 SOURCES ${TESS_LAUNCHER}/win32/tests/launcher_win32_test.cpp
                      LIBS launcher_win32 FILES $<TARGET_FILE:launcher_start_standin> DISPLAY TIMEOUT 300)
  target_include_directories(wine_launcher_win32 PRIVATE ${TESS_LAUNCHER}/tests)
  set(shots ${TESS_WINE_TEST_ROOT}/wine_launcher_on_screen)
  add_test(NAME wine_launcher_on_screen
           COMMAND ${TESS_LAUNCHER}/win32/tests/on_screen_test.sh $<TARGET_FILE:tessaral_launcher>
                   $<TARGET_FILE:launcher_start_standin> ${shots})
  set_tests_properties(wine_launcher_on_screen PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine_display
                       LABELS wine TIMEOUT 900 ENVIRONMENT "TESS_WINE_SESSION=${TESS_WINE_SESSION}")
  set_property(GLOBAL APPEND PROPERTY TESS_WINE_DISPLAY_TESTS wine_launcher_on_screen)
endfunction()
if(TESS_WINDOWS_TESTS)
  cmake_language(DEFER CALL tess_launcher_wine_tests)
endif()
