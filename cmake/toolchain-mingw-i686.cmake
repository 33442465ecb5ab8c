# Cross build of the 32-bit Windows plug-in with the Debian MinGW-w64 tool chain
# (packages g++-mingw-w64-i686-posix and friends; the posix thread model gives std::thread).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUENDRA_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${QUENDRA_MINGW_PREFIX}-gcc-posix ${QUENDRA_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUENDRA_MINGW_PREFIX}-g++-posix ${QUENDRA_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUENDRA_MINGW_PREFIX}-windres)
set(CMAKE_ASM_COMPILER ${CMAKE_C_COMPILER})

set(CMAKE_FIND_ROOT_PATH /usr/${QUENDRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests of the Windows build run under Wine.
find_program(QUENDRA_WINE NAMES wine)
if(QUENDRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDRA_WINE})
endif()
