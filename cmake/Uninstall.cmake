# Removes what cmake --install put in place from this build folder, as its
# install manifests list it: the files only, never a folder, and nothing the
# install did not write (the Brelvo.exe beside the wizard stays).
# cmake -DBINARY=build-folder -P Uninstall.cmake
file(GLOB manifests "${BINARY}/install_manifest*.txt")
if(NOT manifests)
    message(FATAL_ERROR "nothing to uninstall: ${BINARY} holds no install_manifest.txt; "
                        "cmake --install from this build folder writes it")
endif()
foreach(manifest IN LISTS manifests)
    file(STRINGS "${manifest}" installed)
    foreach(file IN LISTS installed)
        if(NOT IS_ABSOLUTE "${file}")
            message(WARNING "left alone: \"${file}\" in ${manifest} is no absolute path")
        elseif(IS_SYMLINK "${file}" OR (EXISTS "${file}" AND NOT IS_DIRECTORY "${file}"))
            file(REMOVE "${file}")
            message(STATUS "removed ${file}")
        else()
            message(STATUS "already gone: ${file}")
        endif()
    endforeach()
    file(REMOVE "${manifest}")
endforeach()
