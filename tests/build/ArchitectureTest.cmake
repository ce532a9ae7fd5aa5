# The rules of cmake/Architecture.cmake, one row per include: the including
# file, the header as included, then the start of the fault it has, or ""
# for none. Then every include of the product's sources.
# cmake -DSOURCE=folder -P ArchitectureTest.cmake
include(${SOURCE}/cmake/Architecture.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/JudgeFault.cmake)

set(rows
    "app/Main.cpp|\"ui/Navigation.h\"|"
    "app/Entry.cpp|\"app/Entry.h\"|"
    "ui/Navigation.cpp|\"download/AppState.h\"|"
    "ui/Navigation.cpp|\"platform/Runtime.h\"|"
    "download/StartStep.cpp|\"transfer/Transfer.h\"|"
    "download/AppState.h|<optional>|"
    "download/AppState.h|<unistd.h>|"
    "transfer/DownloadJob.cpp|\"transfer/fetch/Fetch.h\"|"
    "transfer/trust/Receipt.cpp|\"transfer/files/StagingFile.h\"|"
    "transfer/fetch/Fetch.h|\"transfer/base/Vocabulary.h\"|"
    "transfer/DownloadJob.h|\"transfer/base/Vocabulary.h\"|"
    "transfer/Transfer.h|\"transfer/base/Vocabulary.h\"|"
    "transfer/Transfer.cpp|\"transfer/Transfer.h\"|"
    "transfer/files/StagingFile.cpp|\"platform/windows/FolderProbe.h\"|"
    "transfer/fetch/Fetch.cpp|<curl/curl.h>|"
    "platform/win32/Program.cpp|\"platform/runtime/WindowCore.h\"|"
    "platform/win32/Program.cpp|\"platform/windows/WindowsText.h\"|"
    "platform/qt/Program.cpp|<QProcess>|"
    "platform/runtime/WindowCore.cpp|\"platform/Runtime.h\"|"
    "ui/Navigation.cpp|\"app/Entry.h\"|ui/ includes app/, a room above it"
    "transfer/Request.cpp|\"app/Entry.h\"|transfer/ includes app/"
    "platform/Text.cpp|\"ui/WizardForm.h\"|platform/ includes ui/"
    "platform/qt/Program.cpp|\"download/AppState.h\"|platform/ includes download/"
    "platform/win32/Program.cpp|\"settings/BuildSettings.h\"|platform/ includes settings/"
    "platform/Numbers.cpp|\"transfer/Transfer.h\"|platform/ includes transfer/"
    "transfer/DownloadJob.cpp|\"ui/WizardForm.h\"|transfer/ includes ui/"
    "transfer/fetch/Fetch.cpp|\"download/AppState.h\"|transfer/ includes download/"
    "transfer/Request.cpp|\"settings/BuildSettings.h\"|transfer/ includes settings/"
    "settings/BuildSettings.cpp|\"download/AppState.h\"|settings/ includes download/"
    "download/AppState.cpp|\"ui/Navigation.h\"|download/ includes ui/"
    "transfer/files/StagingFile.cpp|\"platform/qt/Encoding.h\"|transfer/ includes the window's platform/qt/"
    "transfer/Request.cpp|\"platform/win32/Win32Text.h\"|transfer/ includes the window's platform/win32/"
    "transfer/Request.cpp|\"platform/runtime/WindowCore.h\"|transfer/ includes the window's platform/runtime/"
    "ui/Navigation.cpp|\"platform/qt/WindowBuilder.h\"|ui/ includes platform/qt/"
    "download/AppState.cpp|\"platform/win32/Controls.h\"|download/ includes platform/win32/"
    "ui/WizardForm.cpp|\"platform/runtime/Layout.h\"|ui/ includes platform/runtime/"
    "ui/Navigation.cpp|<QLabel>|ui/ includes a Qt header"
    "ui/Navigation.cpp|<QtWidgets/QLabel>|ui/ includes a Qt header"
    "download/ProgressDisplay.cpp|<windows.h>|download/ includes a Win32 header"
    "download/ProgressDisplay.cpp|<Windows.h>|download/ includes a Win32 header"
    "ui/Navigation.cpp|<commctrl.h>|ui/ includes a Win32 header"
    "download/DownloadEvents.cpp|<curl/curl.h>|download/ includes a curl header"
    "download/DownloadEvents.cpp|<zstd.h>|download/ includes a zstd header"
    "ui/Navigation.cpp|<sodium.h>|ui/ includes a crypto header"
    "download/StartStep.cpp|<openssl/evp.h>|download/ includes a crypto header"
    "platform/runtime/WindowCore.cpp|<QWidget>|platform/runtime/ includes a Qt header"
    "platform/runtime/Layout.h|<windows.h>|platform/runtime/ includes a Win32 header"
    "platform/qt/Program.cpp|\"platform/win32/Elevation.h\"|platform/qt/ includes platform/win32/"
    "platform/win32/Program.cpp|\"platform/qt/Encoding.h\"|platform/win32/ includes platform/qt/"
    "platform/runtime/WindowCore.cpp|\"platform/qt/QtWindowSystem.h\"|platform/runtime/ includes the backend platform/qt/"
    "platform/windows/FolderProbe.cpp|\"platform/win32/Win32Text.h\"|platform/windows/ includes the backend platform/win32/"
    "platform/Runtime.h|\"platform/runtime/WindowCore.h\"|platform/ includes platform/runtime/"
    "transfer/trust/Receipt.cpp|\"transfer/Transfer.h\"|transfer/trust/ includes transfer/Transfer.h, up"
    "transfer/fetch/Fetch.cpp|\"transfer/DownloadJob.h\"|transfer/fetch/ includes transfer/DownloadJob.h, up"
    "transfer/fetch/Fetch.h|\"transfer/Transfer.h\"|transfer/fetch/ includes transfer/Transfer.h, up"
    "transfer/DownloadJob.h|\"transfer/Transfer.h\"|transfer/DownloadJob.h includes transfer/Transfer.h, the library's interface"
    "transfer/base/Vocabulary.h|\"transfer/fetch/Fetch.h\"|transfer/base/ includes transfer/fetch/"
    "transfer/base/Vocabulary.h|\"transfer/Trust.h\"|transfer/base/ includes transfer/Trust.h, up")

set(wrong "")
foreach(row IN LISTS rows)
    string(REGEX MATCH "^([^|]+)\\|([^|]+)\\|(.*)$" fields "${row}")
    set(file "${CMAKE_MATCH_1}")
    set(included "${CMAKE_MATCH_2}")
    set(expected "${CMAKE_MATCH_3}")
    brelvo_include_line_fault("${file}" "${included}" written fault)
    if(written STREQUAL "")
        string(APPEND wrong "\n  ${row}: names no header")
        continue()
    endif()
    brelvo_judge_fault("${file} ${written}" "${fault}" "${expected}")
endforeach()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "includes judged wrongly:${wrong}")
endif()

brelvo_architecture_faults(${SOURCE} faults)
if(faults)
    list(JOIN faults "\n  " found)
    message(FATAL_ERROR "forbidden arrows (see ARCHITECTURE.md):\n  ${found}")
endif()
