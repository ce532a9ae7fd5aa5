cmake_minimum_required(VERSION 3.25)
# Prints the size of the executable FILE, as built: what the maker ships.
file(SIZE "${FILE}" bytes)
math(EXPR kib "(${bytes} + 512) / 1024")
get_filename_component(name "${FILE}" NAME)
message(STATUS "${name}: ${bytes} bytes (${kib} KiB)")
