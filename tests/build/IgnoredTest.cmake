# git leaves untracked what the maker's steps write in the source tree, and
# still sees the sources beside them.
# cmake -DSOURCE=folder -P IgnoredTest.cmake
set(rows
    "Brelvo.exe|ignored"
    "Brelvo.exe.minisig|ignored"
    "Brelvo.exe.zst|ignored"
    "Brelvo.exe.from-0123456789abcdef0123456789abcdef.zst|ignored"
    "releases/2.0/Brelvo.exe|ignored"
    "build/default/CMakeCache.txt|ignored"
    "Brelvo.exe.notes|seen"
    "tools/release/Sign.cpp|seen"
    "README.md|seen")
# Sources unpacked from an archive, or a machine without git, have nothing
# to ask.
find_program(GIT git)
if(NOT GIT)
    message("not run: git is not installed")
    return()
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE} rev-parse --is-inside-work-tree
                RESULT_VARIABLE checkout OUTPUT_QUIET ERROR_QUIET)
if(NOT checkout EQUAL 0)
    message("not run: ${SOURCE} is not a git checkout")
    return()
endif()
set(wrong "")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 path)
    list(GET fields 1 expected)
    execute_process(COMMAND ${GIT} -C ${SOURCE} check-ignore --quiet --no-index -- ${path}
                    RESULT_VARIABLE result)
    if(result EQUAL 0)
        set(found ignored)
    elseif(result EQUAL 1)
        set(found seen)
    else()
        message(FATAL_ERROR "git check-ignore did not run in ${SOURCE} (${result})")
    endif()
    if(NOT found STREQUAL expected)
        string(APPEND wrong "\n  ${path}: ${found}, expected ${expected}")
    endif()
endforeach()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "git ignores wrongly:${wrong}")
endif()
