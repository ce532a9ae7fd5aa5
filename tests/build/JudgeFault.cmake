# Shared by the configure-time check tests: notes in the variable wrong when
# the fault a check gave for case does not start with the expected text, or
# when a case expected to pass ("") was refused.
function(brelvo_judge_fault case fault expected)
    if(expected STREQUAL "")
        if(NOT fault STREQUAL "")
            string(APPEND wrong "\n  ${case}: refused (${fault})")
        endif()
    else()
        string(FIND "${fault}" "${expected}" found)
        if(NOT found EQUAL 0)
            string(APPEND wrong "\n  ${case}: \"${fault}\", expected \"${expected}...\"")
        endif()
    endif()
    set(wrong "${wrong}" PARENT_SCOPE)
endfunction()
