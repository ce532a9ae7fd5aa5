#pragma once

#include <string>

// The executable's own file name; empty after a report.
std::wstring ProgramPath();
// Its folder, without a trailing separator; empty after a report.
std::wstring BaseFolder();
