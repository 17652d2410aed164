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

add_executable(tessaral_launcher WIN32 ${TESS_LAUNCHER}/win32/main.cpp)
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
set_target_properties(launcher_option_files_test launcher_start_standin PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher-tests)
