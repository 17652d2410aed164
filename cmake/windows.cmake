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

add_library(tess_common STATIC ${TESS_SRC}/common/game_files.cpp ${TESS_SRC}/common/win32_game_names.cpp)
target_include_directories(tess_common PUBLIC ${TESS_SRC}/common/include)

file(GLOB TESS_VKR_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/VKRUtil/src/*.cpp)
add_library(VKRUtil STATIC ${TESS_VKR_SOURCES})
target_include_directories(VKRUtil PUBLIC ${TESS_SRC}/VKRUtil/include)
target_link_libraries(VKRUtil PUBLIC tess_common)

# tessaral.dll: the extension's feature code and host layer, the Windows entry point,
# transport and decoder binding.
file(GLOB TESS_EXT_SOURCES CONFIGURE_DEPENDS
     ${TESS_SRC}/extension/*.cpp
     ${TESS_SRC}/extension/host/*.cpp)
list(REMOVE_ITEM TESS_EXT_SOURCES
     ${TESS_SRC}/extension/entry.cpp
     ${TESS_SRC}/extension/http_client.cpp
     ${TESS_SRC}/extension/movie_loader.cpp)
file(GLOB TESS_EXT_WIN32_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/extension/platform/win32_*.cpp)
add_library(tessaral SHARED ${TESS_EXT_SOURCES} ${TESS_EXT_WIN32_SOURCES}
            ${TESS_SRC}/extension/platform/tessaral.def)
target_include_directories(tessaral PRIVATE ${TESS_SRC}/extension)
target_link_libraries(tessaral PRIVATE tess_common wininet kernel32)
target_link_options(tessaral PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})

# tess_ogl.dll: the driver, its utility library, the WGL/GDI/window layer.
file(GLOB TESS_OGL_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/gl_ogl/*.cpp)
list(REMOVE_ITEM TESS_OGL_SOURCES ${TESS_SRC}/gl_ogl/plugin.cpp)
file(GLOB TESS_OGL_WIN32_SOURCES CONFIGURE_DEPENDS ${TESS_SRC}/gl_ogl/platform/win32_*.cpp)
add_library(tess_ogl SHARED ${TESS_OGL_SOURCES} ${TESS_OGL_WIN32_SOURCES} ${TESS_SRC}/gl_ogl/tess_ogl.def)
target_include_directories(tess_ogl PRIVATE ${TESS_SRC}/gl_ogl ${TESS_SRC}/gl_ogl/platform/win32_gl)
target_link_libraries(tess_ogl PRIVATE VKRUtil tess_common glu32 opengl32 gdi32 user32 kernel32)
target_link_options(tess_ogl PRIVATE ${TESS_WINDOWS_LINK_OPTIONS})

# The files a player copies into the game folder, under the names the host loads.
foreach(dll tessaral tess_ogl)
  set_target_properties(${dll} PROPERTIES PREFIX "" OUTPUT_NAME ${dll} RUNTIME_OUTPUT_DIRECTORY ${TESS_DIST})
endforeach()
