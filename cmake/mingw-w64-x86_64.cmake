# Cross build for the board PC (64-bit Windows) with Debian's mingw-w64:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DROOMBOARD_GUI=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROOMBOARD_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread flavour: GCC 12's win32 flavour has no std::mutex or
# std::thread, which GoogleTest needs (both come with g++-mingw-w64-x86-64).
set(CMAKE_C_COMPILER ${ROOMBOARD_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROOMBOARD_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ROOMBOARD_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw sysroot only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ROOMBOARD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ (and winpthread, with the posix flavour) linked in, so an
# .exe or .dll needs nothing beside it but system DLLs, under wine as on the PC.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
