# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so that
# std::thread and its kin work). Executables carry libgcc, libstdc++ and winpthread inside
# them and need no DLL beyond Windows' own. Built programs run here under Wine (cmake/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VXT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VXT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VXT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${VXT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER ${VXT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VXT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# winpthread statically too: -static for the whole link, so no libwinpthread-1.dll either.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests (and the build's own generators) run under Wine with a prefix of the build's own, in
# the build folder wherever that is.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --prefix
                                  ${CMAKE_BINARY_DIR}/wineprefix)
