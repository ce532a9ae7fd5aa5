# Configures the product alone (BUILD_TESTING off) in a fresh folder, and
# fails when that looked for anything but the product's own dependencies or
# made a key or a certificate.
# cmake -DSOURCE=folder -DBINARY=folder -DCRYPTO=sodium|openssl -P ProductOnly.cmake
file(REMOVE_RECURSE ${BINARY} ${BINARY}.trace.json)
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DBUILD_TESTING=OFF -DBRELVO_CRYPTO=${CRYPTO}
            --trace-format=json-v1 --trace-redirect=${BINARY}.trace.json
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the product alone does not configure")
endif()

set(expected
    "find_package Qt6 REQUIRED COMPONENTS Widgets Svg"
    "find_package PkgConfig REQUIRED"
    "pkg_check_modules CURL REQUIRED IMPORTED_TARGET libcurl"
    "pkg_check_modules ZSTD REQUIRED IMPORTED_TARGET libzstd"
    "find_package Threads REQUIRED"
    "find_program BRELVO_CCACHE ccache")
if(CRYPTO STREQUAL "sodium")
    list(APPEND expected "pkg_check_modules SODIUM REQUIRED IMPORTED_TARGET libsodium")
else()
    list(APPEND expected "find_package OpenSSL REQUIRED COMPONENTS Crypto")
endif()

# The project's own look-ups, not those inside the packages it finds.
file(STRINGS ${BINARY}.trace.json lines
     REGEX "\"cmd\":\"(find_package|find_program|find_library|find_path|find_file|pkg_check_modules|pkg_search_module)\"")
set(looked_for)
foreach(line IN LISTS lines)
    string(JSON file GET "${line}" file)
    cmake_path(IS_PREFIX SOURCE "${file}" NORMALIZE in_project)
    if(NOT in_project)
        continue()
    endif()
    string(JSON lookup GET "${line}" cmd)
    string(JSON count LENGTH "${line}" args)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON argument GET "${line}" args ${index})
        string(APPEND lookup " ${argument}")
    endforeach()
    list(APPEND looked_for "${lookup}")
endforeach()

list(SORT expected)
list(SORT looked_for)
if(NOT looked_for STREQUAL expected)
    list(JOIN looked_for "\n  " found)
    message(FATAL_ERROR "the product alone looked for:\n  ${found}")
endif()

file(GLOB_RECURSE made ${BINARY}/*.key ${BINARY}/*.pub ${BINARY}/*.pem)
if(made)
    message(FATAL_ERROR "the product alone made keys or certificates: ${made}")
endif()
