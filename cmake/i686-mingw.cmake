# The Windows build: the two libraries a player copies into the game folder, cross-built
# as 32-bit PE DLLs with mingw-w64 (the posix thread model), linked statically against
# the C++ run time and the thread library (cmake/windows.cmake) so that no run-time DLL
# has to travel with them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TESS_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TESS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TESS_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TESS_MINGW_PREFIX}-ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${TESS_MINGW_PREFIX}-ranlib CACHE FILEPATH "" FORCE)
set(CMAKE_OBJDUMP ${TESS_MINGW_PREFIX}-objdump CACHE FILEPATH "" FORCE)
set(CMAKE_FIND_ROOT_PATH /usr/${TESS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host machine of the game is a Pentium-class PC: no SSE is assumed.
set(CMAKE_C_FLAGS_INIT "-march=i686")
set(CMAKE_CXX_FLAGS_INIT "-march=i686")
set(TESS_WINDOWS ON CACHE BOOL "32-bit Windows DLLs cross-built with mingw-w64" FORCE)
