# A program's --help and --version: asked for, on stdout with exit 0; with
# anything more on the command line, not answered. No display is set, so the
# wizard shows that it never opens a window to answer. PROGRAM may be a list
# (a Windows program under wine-run.sh); ANSWERS_ONLY leaves out the command
# line that would start the program itself.
# cmake -DPROGRAM=file -DNAME=name -DVERSION=x.y [-DANSWERS_ONLY=ON] -P CommandLineTest.cmake
set(wrong "")
function(brelvo_run_program)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                ${PROGRAM} ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    # Windows writes its text-mode line ends.
    string(REPLACE "\r\n" "\n" output "${output}")
    set(result "${result}" PARENT_SCOPE)
    set(output "${output}" PARENT_SCOPE)
    set(errors "${errors}" PARENT_SCOPE)
endfunction()

brelvo_run_program(--help)
string(FIND "${output}" "usage: ${NAME}" usage)
if(NOT result EQUAL 0 OR NOT usage EQUAL 0 OR NOT errors STREQUAL "")
    string(APPEND wrong "\n  --help: exit ${result}, stdout \"${output}\", stderr \"${errors}\"")
endif()

brelvo_run_program(--version)
if(NOT result EQUAL 0 OR NOT output STREQUAL "${NAME} ${VERSION}\n" OR NOT errors STREQUAL "")
    string(APPEND wrong "\n  --version: exit ${result}, stdout \"${output}\", stderr \"${errors}\"")
endif()

if(NOT ANSWERS_ONLY)
    brelvo_run_program(--help --version)
    if(result EQUAL 0 OR NOT output STREQUAL "" OR errors STREQUAL "")
        string(APPEND wrong "\n  --help --version: exit ${result}, stdout \"${output}\", stderr \"${errors}\"")
    endif()
endif()

if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "${NAME} answered wrongly:${wrong}")
endif()
