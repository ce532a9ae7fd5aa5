# Why url cannot be the update address, into out; "" when it can. The wizard
# fetches it over http, https or ftp and installs it under its last segment,
# beside itself, as the Brelvo.exe that its Run button starts: any other name
# (its own, brelvo-upgrade, among them) would install a file that never runs.
function(brelvo_update_url_fault url out)
    set(fault "")
    string(REGEX MATCH "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)([^?#]*)" address "${url}")
    if(address STREQUAL "")
        set(fault "it is not an absolute address (scheme://host/path)")
    else()
        string(TOLOWER "${CMAKE_MATCH_1}" scheme)
        set(host "${CMAKE_MATCH_2}")
        set(path "${CMAKE_MATCH_3}")
        string(REGEX REPLACE ".*/" "" name "${path}")
        if(NOT scheme MATCHES "^(http|https|ftp)$")
            set(fault "its scheme is ${scheme}; the wizard fetches only http, https and ftp")
        elseif(host STREQUAL "")
            set(fault "it names no host")
        elseif(NOT name STREQUAL "Brelvo.exe")
            set(fault "its last segment is \"${name}\", not Brelvo.exe, the program that Run starts")
        endif()
    endif()
    set(${out} "${fault}" PARENT_SCOPE)
endfunction()
