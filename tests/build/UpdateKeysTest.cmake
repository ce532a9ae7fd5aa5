# The configure-time check of the key list, one row per value: the value
# (K1..K4 stand for four keys, SEMICOLON for ";"), then the start of the
# fault, or "" for none.
# cmake -DSOURCE=folder -P UpdateKeysTest.cmake
cmake_policy(SET CMP0007 NEW)
include(${SOURCE}/cmake/UpdateKeys.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/JudgeFault.cmake)

string(REPEAT "A" 54 a)
string(REPEAT "b" 54 b)
string(REPEAT "+" 54 c)
string(REPEAT "/" 53 d)
set(K1 "RW${a}")
set(K2 "RW${b}")
set(K3 "RW${c}")
set(K4 "RW${d}9")

set(rows
    "|"
    "K1|"
    "K1,K2|"
    "K1,K2,K3|"
    "K1,K2,K3,K4|BRELVO_UPDATE_PUBLIC_KEY holds 4 keys"
    "K1,K1|BRELVO_UPDATE_PUBLIC_KEY names the key"
    "K1,K2,K1|BRELVO_UPDATE_PUBLIC_KEY names the key"
    "K1, K2|BRELVO_UPDATE_PUBLIC_KEY holds \" RW"
    "K1 K2|BRELVO_UPDATE_PUBLIC_KEY holds \"RW"
    "K1,|BRELVO_UPDATE_PUBLIC_KEY holds \"\""
    ",K1|BRELVO_UPDATE_PUBLIC_KEY holds \"\""
    "K1,,K2|BRELVO_UPDATE_PUBLIC_KEY holds \"\""
    "K1SEMICOLONK2|BRELVO_UPDATE_PUBLIC_KEY holds a semicolon"
    "K1x|BRELVO_UPDATE_PUBLIC_KEY holds \"RW"
    "untrusted comment: minisign public key 1B644AE2FD0442ED|BRELVO_UPDATE_PUBLIC_KEY holds \"untrusted"
    "RWQ=|BRELVO_UPDATE_PUBLIC_KEY holds \"RWQ=\"")

set(wrong "")
foreach(row IN LISTS rows)
    string(FIND "${row}" "|" bar)
    string(SUBSTRING "${row}" 0 ${bar} keys)
    math(EXPR rest "${bar} + 1")
    string(SUBSTRING "${row}" ${rest} -1 expected)
    set(case "${keys}")
    foreach(name K1 K2 K3 K4)
        string(REPLACE "${name}" "${${name}}" keys "${keys}")
    endforeach()
    string(REPLACE "SEMICOLON" ";" keys "${keys}")
    brelvo_update_keys_fault("${keys}" fault)
    brelvo_judge_fault("${case}" "${fault}" "${expected}")
endforeach()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "The key check decided wrongly:${wrong}")
endif()
