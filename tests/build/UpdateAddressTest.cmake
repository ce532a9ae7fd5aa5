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
    "|it is not an absolute address"
    "http://update.brelvo.example:65535/Brelvo.exe|"
    "http://update.brelvo.example:/Brelvo.exe|"
    "http://update.brelvo.example:0008080/Brelvo.exe|"
    "http://[::1]:8080/Brelvo.exe|"
    "http://[fe80::1%25eth0]/Brelvo.exe|"
    "https://update.brelvo.example/Update%20Tandrel/Brelvo.exe|"
    "https://update.brelvo.example/更新/Brelvo.exe|"
    "https://user:secret@update.brelvo.example/Brelvo.exe|"
    "http://update.brelvo.example:99999/Brelvo.exe|its port 99999 is past 65535"
    "http://update.brelvo.example:65536/Brelvo.exe|its port 65536 is past 65535"
    "http://update.brelvo.example:123456789012345678901/Brelvo.exe|its port 123456789012345678901 is past"
    "http://update.brelvo.example:80x/Brelvo.exe|its port \":80x\" is not a number"
    "http://update.brelvo.example:+80/Brelvo.exe|its port \":+80\" is not a number"
    "http://update.brelvo.example:80:81/Brelvo.exe|its port \":80:81\" is not a number"
    "http://update.brelvo.example/Update Tandrel/Brelvo.exe|it holds white space"
    "http://update.brelvo.example/Update\tTandrel/Brelvo.exe|it holds white space"
    "http://update.brelvo.example/Brelvo.exe?build 2|it holds white space"
    "http://update brelvo.example/Brelvo.exe|it holds white space"
    "http://update.brelvo.example\\files/Brelvo.exe|its host \"update.brelvo.example\\files\" holds"
    "http://user@name@update.brelvo.example/Brelvo.exe|its host \"name@update.brelvo.example\" holds"
    "http://update,brelvo.example/Brelvo.exe|its host \"update,brelvo.example\" holds"
    "http://[update]/Brelvo.exe|its host [update] is no IPv6 address"
    # Last: a list element with an open bracket takes in those after it.
    "http://[::1/Brelvo.exe|its host [::1 is no IPv6 address")

set(wrong "")
foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} url)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${row}" ${start} -1 expected)
    brelvo_update_url_fault("${url}" fault)
    brelvo_judge_fault("${url}" "${fault}" "${expected}")
endforeach()

# The maker is warned of a password in the address, and of nothing else.
set(warnings
    "https://user:secret@update.brelvo.example/Brelvo.exe|the address holds the password of user \"user\""
    "ftp://anonymous:@127.0.0.1:2121/Brelvo.exe|"
    "ftp://user@127.0.0.1:2121/Brelvo.exe|"
    "https://update.brelvo.example/a:b@c/Brelvo.exe|"
    "https://update.brelvo.example/Brelvo.exe?user=a:b@c|")
foreach(row IN LISTS warnings)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} url)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${row}" ${start} -1 expected)
    brelvo_update_url_warning("${url}" warning)
    brelvo_judge_fault("${url}" "${warning}" "${expected}")
    string(FIND "${warning}" "secret" shown)
    if(NOT shown EQUAL -1)
        string(APPEND wrong "\n  ${url}: the warning shows the password")
    endif()
endforeach()

if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "update addresses judged wrongly:${wrong}")
endif()
