# The 32-bit x86 Linux build: everything that runs inside the host process, compiled as
# i386 code and run through qemu-i386, since this kernel cannot exec 32-bit programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=i686 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -msse2 -mfpmath=sse")
set(CMAKE_ASM_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# qemu-i386's default CPU ("max") announces extensions that its translator runs wrongly in
# 32-bit mode: llvmpipe's generated texture code crashes there. Nehalem (SSE4.2) runs right;
# its 64-bit-only features are taken off, which a 32-bit translator lacks.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386;-cpu;Nehalem,-lm,-syscall;-L;/)
set(TESS_I686 ON CACHE BOOL "32-bit x86 build run under qemu-i386" FORCE)
