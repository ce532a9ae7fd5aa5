# Cross-compiles for Windows with Debian's MinGW-w64 and runs the programs it
# builds (tests, test discovery) through Wine. BRELVO_WINDOWS_PROCESSOR is
# x86_64 (64-bit Windows) or i686 (32-bit Windows, which 64-bit Windows runs
# too); scripts/windows-deps.sh takes the same name.
set(BRELVO_WINDOWS_PROCESSOR x86_64 CACHE STRING "Processor of the Windows build: x86_64 or i686")
if(NOT BRELVO_WINDOWS_PROCESSOR MATCHES "^(x86_64|i686)$")
    message(FATAL_ERROR "BRELVO_WINDOWS_PROCESSOR is \"${BRELVO_WINDOWS_PROCESSOR}\"; it must be x86_64 or i686")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BRELVO_WINDOWS_PROCESSOR})

set(mingw ${BRELVO_WINDOWS_PROCESSOR}-w64-mingw32)
if(BRELVO_WINDOWS_PROCESSOR STREQUAL "i686")
    # Doubles in SSE2 registers, as on 64-bit: the x87 unit keeps more
    # precision than a double, and the same sum would round otherwise.
    # Every processor since the Pentium 4 has SSE2. GCC 12 takes the string
    # appends of libstdc++ for overlapping copies on this target only
    # (-Wrestrict, GCC bug 105329): that warning is off here.
    set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
    set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -Wno-restrict")
endif()
# The posix thread model: the win32 one has no std::thread.
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

# The libraries scripts/windows-deps.sh cross-builds (libcurl, libsodium,
# GoogleTest), each a prefix of its own linked from this folder, and where
# Wine keeps its prefix: both in the clone's build folder. A 32-bit build's
# prefix is a 32-bit Windows.
set(BRELVO_MINGW_LIBRARIES "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/${mingw}"
    CACHE PATH "Folder of the prefixes of the libraries cross-built for MinGW-w64")
if(BRELVO_WINDOWS_PROCESSOR STREQUAL "i686")
    set(wine_prefix wine-i686)
else()
    set(wine_prefix wine)
endif()
set(BRELVO_WINE_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/mingw-deps/${wine_prefix}"
    CACHE PATH "Wine prefix in which the Windows programs run")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELVO_WINDOWS_PROCESSOR BRELVO_MINGW_LIBRARIES BRELVO_WINE_PREFIX)

# Without the cross-built libraries the look-ups below would find the host's
# (or keep a failed look-up in the cache): the configuration stops first,
# naming the command that builds them. Checked once, not in try_compile.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
    set(needed libsodium/lib/pkgconfig/libsodium.pc curl/lib/pkgconfig/libcurl.pc zstd/lib/pkgconfig/libzstd.pc)
    set(deps_command "bash scripts/windows-deps.sh")
    if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
        list(APPEND needed googletest/lib/cmake/GTest/GTestConfig.cmake)
        string(APPEND deps_command " --tests")
    endif()
    if(BRELVO_WINDOWS_PROCESSOR STREQUAL "i686")
        string(APPEND deps_command " i686")
    endif()
    set(missing)
    foreach(file IN LISTS needed)
        if(NOT EXISTS "${BRELVO_MINGW_LIBRARIES}/${file}")
            string(REGEX REPLACE "/.*" "" library "${file}")
            list(APPEND missing ${library})
        endif()
    endforeach()
    if(missing)
        list(JOIN missing ", " missing)
        message(FATAL_ERROR "The libraries cross-built for ${mingw} are missing (${missing} in "
                            "${BRELVO_MINGW_LIBRARIES}). Build them first, then configure again:\n"
                            "  ${deps_command}")
    endif()
endif()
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
