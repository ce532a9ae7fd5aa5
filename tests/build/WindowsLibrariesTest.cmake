# The Windows presets refuse to configure without the libraries cross-built
# for their target, naming the command that builds them, and find nothing of
# the host's instead.
# cmake -DSOURCE=folder -DBINARY=folder -P WindowsLibrariesTest.cmake
set(cases
    "x86_64|ON|bash scripts/windows-deps.sh --tests"
    "i686|ON|bash scripts/windows-deps.sh --tests i686"
    "i686|OFF|bash scripts/windows-deps.sh i686")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 processor)
    list(GET case 1 testing)
    list(GET case 2 command)
    set(build ${BINARY}/${processor}-${testing})
    file(REMOVE_RECURSE ${build})
    file(MAKE_DIRECTORY ${build}/libraries)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G Ninja
                -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/MinGW-w64.cmake -DBRELVO_WINDOWS_PROCESSOR=${processor}
                -DBUILD_TESTING=${testing} -DBRELVO_MINGW_LIBRARIES=${build}/libraries
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${processor} (tests ${testing}): configured without its libraries")
    endif()
    string(REGEX REPLACE "[\n ]+" " " flat "${output}")
    if(NOT flat MATCHES "cross-built for ${processor}-w64-mingw32 are missing" OR
       NOT flat MATCHES "configure again: ${command} Call Stack")
        message(FATAL_ERROR "${processor} (tests ${testing}): does not name `${command}`:\n${output}")
    endif()
    if(output MATCHES "pkg_check_modules|/usr/lib/include|Checking for module")
        message(FATAL_ERROR "${processor} (tests ${testing}): looked for libraries anyway:\n${output}")
    endif()
endforeach()
