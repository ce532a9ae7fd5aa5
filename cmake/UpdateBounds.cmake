# Why the deadline (minutes), the largest update (bytes) and the release
# floor of a first update (unix seconds, "" for none) cannot be a build's,
# into out; "" when they can. The counters that follow a download are 32 bits
# wide, so no update may be larger than 2^31-1 bytes.
function(brelvo_update_bounds_fault deadline largest minimum out)
    set(fault "")
    string(LENGTH "${minimum}" minimum_digits)
    if(NOT deadline MATCHES "^[1-9][0-9]*$" OR deadline GREATER 10080)
        set(fault "BRELVO_DOWNLOAD_DEADLINE is \"${deadline}\"; it must be a whole number of minutes from 1 to 10080")
    elseif(NOT largest MATCHES "^[1-9][0-9]*$" OR largest GREATER 2147483647)
        set(fault "BRELVO_MAX_UPDATE_SIZE is \"${largest}\"; it must be a number of bytes from 1 to 2147483647")
    elseif(NOT minimum STREQUAL "" AND (NOT minimum MATCHES "^[0-9]+$" OR minimum_digits GREATER 12))
        set(fault "BRELVO_MINIMUM_RELEASE_TIMESTAMP is \"${minimum}\"; it must be unix seconds (at most 12 digits) or empty")
    endif()
    set(${out} "${fault}" PARENT_SCOPE)
endfunction()
