# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 and runs the
# programs it builds (tests, test discovery) through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::thread.
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# The libraries scripts/windows-deps.sh cross-builds (libcurl, libsodium,
# GoogleTest), and where Wine keeps its prefix.
set(BRELVO_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/prefix"
    CACHE PATH "Prefix of the libraries cross-built for MinGW-w64")
set(BRELVO_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/wine"
    CACHE PATH "Wine prefix in which the Windows programs run")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELVO_MINGW_PREFIX BRELVO_WINE_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${BRELVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built libraries only, with what static linking needs.
set(ENV{PKG_CONFIG_LIBDIR} "${BRELVO_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# One self-contained executable that imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${BRELVO_WINE_PREFIX}")
