cmake_minimum_required(VERSION 3.25)
# Fails unless EXE imports system DLLs only (one self-contained executable),
# and none of the functions below, which Windows 7 SP1 lacks: the oldest
# Windows the wizard runs on. Later functions are looked up at run time.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)

set(system advapi32 bcrypt comctl32 crypt32 gdi32 kernel32 msvcrt ole32 oleacc oleaut32 shell32 user32 uxtheme winhttp ws2_32)
# Windows 8 and later: what the wizard's code, its run time or its
# libraries might plausibly call.
set(newer_than_windows_7
    # kernel32, Windows 8
    GetSystemTimePreciseAsFileTime CreateFile2 CopyFile2 GetOverlappedResultEx GetCurrentThreadStackLimits
    WaitOnAddress WakeByAddressSingle WakeByAddressAll
    # kernel32, Windows 8 (on 7 only with an update that SP1 does not bring)
    SetDefaultDllDirectories AddDllDirectory RemoveDllDirectory
    # kernel32, Windows 10
    SetThreadDescription GetThreadDescription
    # user32, Windows 10: DPI by window and by monitor
    GetDpiForWindow GetDpiForSystem GetSystemMetricsForDpi SystemParametersInfoForDpi AdjustWindowRectExForDpi
    SetProcessDpiAwarenessContext SetThreadDpiAwarenessContext EnableNonClientDpiScaling
    # shcore, Windows 8.1
    GetDpiForMonitor SetProcessDpiAwareness
    # bcrypt, Windows 10
    BCryptHash)

set(imports)
set(dll "")
string(REPLACE "\n" ";" dump_lines "${dump}")
foreach(line IN LISTS dump_lines)
    if(line MATCHES "DLL Name: ([^ \r]+)\\.(dll|DLL)")
        string(TOLOWER "${CMAKE_MATCH_1}" dll)
        list(APPEND imports ${dll})
        if(NOT dll IN_LIST system)
            message(FATAL_ERROR "${EXE} imports ${dll}.dll, which Windows does not ship")
        endif()
    elseif(NOT dll STREQUAL "" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  ([A-Za-z0-9_]+)")
        if(CMAKE_MATCH_1 IN_LIST newer_than_windows_7)
            message(FATAL_ERROR "${EXE} imports ${CMAKE_MATCH_1} from ${dll}.dll, which Windows 7 SP1 does not have")
        endif()
    elseif(line STREQUAL "")
        set(dll "")
    endif()
endforeach()
if(NOT imports)
    message(FATAL_ERROR "no imports found in ${EXE}")
endif()
message(STATUS "imports: ${imports}")
