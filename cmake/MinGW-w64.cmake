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
# GoogleTest), each a prefix of its own linked from this folder, and where
# Wine keeps its prefix: both in the clone's build folder.
set(BRELVO_MINGW_LIBRARIES "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/${mingw}"
    CACHE PATH "Folder of the prefixes of the libraries cross-built for MinGW-w64")
set(BRELVO_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/wine"
    CACHE PATH "Wine prefix in which the Windows programs run")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELVO_MINGW_LIBRARIES BRELVO_WINE_PREFIX)
file(GLOB library_prefixes LIST_DIRECTORIES true "${BRELVO_MINGW_LIBRARIES}/*")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${library_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built libraries only, with what static linking needs.
list(TRANSFORM library_prefixes APPEND /lib/pkgconfig OUTPUT_VARIABLE pkg_config_folders)
string(JOIN : pkg_config_libdir ${pkg_config_folders})
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_libdir}")
set(ENV{PKG_CONFIG_PATH} "")
# --define-prefix: paths through the links, which stay valid when a link moves.
set(PKG_CONFIG_ARGN --static --define-prefix)

# One self-contained executable that imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${BRELVO_WINE_PREFIX}")
