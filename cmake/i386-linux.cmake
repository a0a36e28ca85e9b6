# i386-linux.cmake - the 32-bit x86 Linux build with Debian's multilib g++.
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake
#
# Needs g++-multilib and the :i386 GL, GLU, EGL, libpng, X11, OpenSSL (the
# arena) and GoogleTest development packages (dpkg --add-architecture i386).
# The same system, so no CMAKE_SYSTEM_NAME: the build runs its own 32-bit
# tools (the texture generator) and tests directly.

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

# float and double on SSE2, exactly as on x86-64; long double stays on the
# x87, where the plug-ins set its control word at load.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Libraries and packages come from the i386 multiarch folders only.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(FIND_LIBRARY_USE_LIB64_PATHS OFF)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
