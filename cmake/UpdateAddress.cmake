# Why url cannot be the update address, into out; "" when it can. The wizard
# fetches it over http, https or ftp and installs it under its last segment,
# beside itself, as the Brelvo.exe that its Run button starts: any other name
# (its own, brelvo-upgrade, among them) would install a file that never runs.
# It reads the address as curl does, and curl refuses white space and control
# bytes anywhere, a port past 65535 and a host with punctuation in it.
function(brelvo_update_url_fault url out)
    set(controls " \t\r\n")
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        string(APPEND controls "${control}")
    endforeach()
    string(ASCII 127 delete)
    string(APPEND controls "${delete}")

    set(fault "")
    string(REGEX MATCH "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)([^?#]*)" address "${url}")
    string(TOLOWER "${CMAKE_MATCH_1}" scheme)
    set(authority "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    if(address STREQUAL "")
        set(fault "it is not an absolute address (scheme://host/path)")
    elseif(url MATCHES "[${controls}]")
        set(fault "it holds white space or a control character, which the wizard refuses; write a space in the path as %20")
    else()
        # What comes before the first @ is the user's; curl refuses a
        # second one in the host.
        string(FIND "${authority}" "@" at)
        math(EXPR after_user "${at} + 1")
        string(SUBSTRING "${authority}" ${after_user} -1 host_port)
        # A bracketed IPv6 host holds colons of its own.
        string(FIND "${host_port}" "]" close)
        if(host_port MATCHES "^\\[")
            set(host "${host_port}")
            set(port "")
            if(close GREATER 0)
                math(EXPR after "${close} + 1")
                string(SUBSTRING "${host_port}" 0 ${after} host)
                string(SUBSTRING "${host_port}" ${after} -1 port)
            endif()
        else()
            string(FIND "${host_port}" ":" colon)
            string(SUBSTRING "${host_port}" 0 ${colon} host)
            set(port "")
            if(colon GREATER_EQUAL 0)
                string(SUBSTRING "${host_port}" ${colon} -1 port)
            endif()
        endif()
        # The port's digits without leading zeros; more than five are past
        # any port and past what math() reads safely.
        string(REGEX REPLACE "^:0*" "" port_number "${port}")
        string(LENGTH "${port_number}" port_digits)
        string(REGEX REPLACE ".*/" "" name "${path}")
        if(NOT scheme MATCHES "^(http|https|ftp)$")
            set(fault "its scheme is ${scheme}; the wizard fetches only http, https and ftp")
        elseif(host STREQUAL "")
            set(fault "it names no host")
        elseif(host MATCHES "^\\[" AND NOT host MATCHES "^\\[[0-9A-Fa-f:.]+(%25[A-Za-z0-9._~-]+)?\\]$")
            set(fault "its host ${host} is no IPv6 address")
        elseif(NOT host MATCHES "^\\[" AND host MATCHES "[][\\\\!\"$&'()*+,;=<>^`{}@]")
            set(fault "its host \"${host}\" holds a character the wizard refuses in a host name")
        elseif(NOT port MATCHES "^(:[0-9]*)?$")
            set(fault "its port \"${port}\" is not a number")
        elseif(port_digits GREATER 5 OR (port_digits GREATER 0 AND port_number GREATER 65535))
            set(fault "its port ${port_number} is past 65535")
        elseif(NOT name STREQUAL "Brelvo.exe")
            set(fault "its last segment is \"${name}\", not Brelvo.exe, the program that Run starts")
        endif()
    endif()
    set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# What the maker should know of url, into out; "" for nothing. A password in
# the address is built into every copy of the wizard, readable by anyone who
# has one, and sent in the clear over http and ftp.
function(brelvo_update_url_warning url out)
    set(warning "")
    if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#@]*):([^/?#@]+)@")
        set(warning "the address holds the password of user \"${CMAKE_MATCH_1}\": every copy of the wizard carries it readable, and http and ftp send it in the clear; give the server an account that can only read the update, or leave the password out")
    endif()
    set(${out} "${warning}" PARENT_SCOPE)
endfunction()
