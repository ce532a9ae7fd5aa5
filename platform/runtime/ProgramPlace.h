#pragma once

#include <filesystem>

// Where RunProgram finds the program a command line names, and the folder it
// starts it in.
struct ProgramPlace {
    std::filesystem::path Program;
    std::filesystem::path Folder;
};

// A bare or relative name means a file of the base folder, never one found
// on the search path or in the working directory; an absolute name, one that
// needs no folder as the system reads names, stays as it is. The program
// starts in its own folder, so that one that opens its files by relative
// names finds them beside itself, wherever the wizard was started from.
ProgramPlace PlaceProgram(const std::filesystem::path& baseFolder, const std::filesystem::path& name, bool absolute);
