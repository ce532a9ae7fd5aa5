# Run by cmake --install: the desktop entry with the wizard's absolute path in
# Exec=, since its folder (which holds Brelvo too) is seldom on PATH and the
# prefix is only known now. Takes BRELVO_DESKTOP_TEMPLATE, BRELVO_DESKTOP_STAGED,
# BRELVO_BINDIR and BRELVO_DATADIR.
cmake_path(ABSOLUTE_PATH BRELVO_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
    OUTPUT_VARIABLE wizard_folder)
cmake_path(APPEND wizard_folder brelvo-upgrade OUTPUT_VARIABLE wizard)

# Quoted by the desktop entry rules, so that spaces and the like survive: a
# reserved character takes a backslash, which is doubled because values are
# unescaped before the command line is split. (CMake itself installs into no
# prefix with a backslash.)
set(exec "${wizard}")
foreach(reserved IN ITEMS [["]] [[`]] [[$]])
    string(REPLACE "${reserved}" "\\\\${reserved}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(BRELVO_UPGRADE_EXEC "\"${exec}\"")

configure_file("${BRELVO_DESKTOP_TEMPLATE}" "${BRELVO_DESKTOP_STAGED}" @ONLY)
cmake_path(ABSOLUTE_PATH BRELVO_DATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
    OUTPUT_VARIABLE data_folder)
file(INSTALL "${BRELVO_DESKTOP_STAGED}" DESTINATION "${data_folder}/applications")
