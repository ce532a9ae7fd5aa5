# The configure-time check of the deadline, the largest update and the first
# update's floor, one row per setting: deadline;largest;minimum, then the
# start of the fault, or "" for none.
# cmake -DSOURCE=folder -P UpdateBoundsTest.cmake
cmake_policy(SET CMP0007 NEW)
include(${SOURCE}/cmake/UpdateBounds.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/JudgeFault.cmake)

set(rows
    "30,268435456,|"
    "1,2147483647,1767225600|"
    "10080,1,0|"
    "0,268435456,|BRELVO_DOWNLOAD_DEADLINE"
    "10081,268435456,|BRELVO_DOWNLOAD_DEADLINE"
    "half,268435456,|BRELVO_DOWNLOAD_DEADLINE"
    "30,2147483648,|BRELVO_MAX_UPDATE_SIZE"
    "30,99999999999999999999,|BRELVO_MAX_UPDATE_SIZE"
    "30,0,|BRELVO_MAX_UPDATE_SIZE"
    "30,256M,|BRELVO_MAX_UPDATE_SIZE"
    "30,268435456,-1|BRELVO_MINIMUM_RELEASE_TIMESTAMP"
    "30,268435456,9999999999999|BRELVO_MINIMUM_RELEASE_TIMESTAMP"
    "30,268435456,2026-01-01|BRELVO_MINIMUM_RELEASE_TIMESTAMP")

set(wrong "")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 settings)
    list(GET parts 1 expected)
    string(REPLACE "," ";" values "${settings}")
    list(GET values 0 deadline)
    list(GET values 1 largest)
    list(GET values 2 minimum)
    brelvo_update_bounds_fault("${deadline}" "${largest}" "${minimum}" fault)
    brelvo_judge_fault("${settings}" "${fault}" "${expected}")
endforeach()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "The bounds check decided wrongly:${wrong}")
endif()
