#pragma once

#include <string>

// Asked by RunProgram before it starts anything: true when the command line
// was taken otherwise, and nothing is to be started. The elevated instance
// hands Brelvo's start back this way (Elevation.h).
using ProgramStartHook = bool (*)(const std::wstring& commandLine);

// Set before the window system starts; without one every start is made.
void SetProgramStartHook(ProgramStartHook hook);
