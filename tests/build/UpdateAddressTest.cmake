# The configure-time check of the update address, one row per address:
# the address, then the start of the fault it has, or "" for none.
# cmake -DSOURCE=folder -P UpdateAddressTest.cmake
include(${SOURCE}/cmake/UpdateAddress.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/JudgeFault.cmake)

set(rows
    "http://update.brelvo.example/files/Update/Tandrel/Brelvo.exe|"
    "https://update.brelvo.example/Brelvo.exe|"
    "ftp://user@127.0.0.1:2121/Brelvo.exe|"
    "HTTP://update.brelvo.example/Brelvo.exe|"
    "https://update.brelvo.example/Brelvo.exe?build=2|"
    "https://update.brelvo.example/latest/brelvo-upgrade|its last segment is \"brelvo-upgrade\""
    "https://update.brelvo.example/brelvo.exe|its last segment is \"brelvo.exe\""
    "https://update.brelvo.example/Brelvo.exe.zip|its last segment is \"Brelvo.exe.zip\""
    "https://update.brelvo.example/Brelvo.exe/|its last segment is \"\""
    "https://update.brelvo.example|its last segment is \"\""
    "https://update.brelvo.example/?Brelvo.exe|its last segment is \"\""
    "file:///opt/brelvo/Brelvo.exe|its scheme is file"
    "gopher://update.brelvo.example/Brelvo.exe|its scheme is gopher"
    "sftp://update.brelvo.example/Brelvo.exe|its scheme is sftp"
    "http:///Brelvo.exe|it names no host"
    "update.brelvo.example/Brelvo.exe|it is not an absolute address"
    "|it is not an absolute address")

set(wrong "")
foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} url)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${row}" ${start} -1 expected)
    brelvo_update_url_fault("${url}" fault)
    brelvo_judge_fault("${url}" "${fault}" "${expected}")
endforeach()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "update addresses judged wrongly:${wrong}")
endif()
