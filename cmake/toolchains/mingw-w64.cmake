# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads).
# The programs run under Wine when tests run on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEF_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEF_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their C and C++ runtimes: nothing to copy beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run through Wine.
find_program(ZEF_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ZEF_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEF_WINE})
endif()

# -O2 as the Linux trees: g++ 12 at -O3 warns falsely (-Wrestrict) in its own
# string code. Cache entries, since the compiler's defaults append -O3 to the
# *_INIT values.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of release builds")
