#pragma once

#include <windows.h>

#include <string>

// Creates and removes a file in folder (with or without a trailing
// separator; empty is the working folder): 0 when this process may, the system's
// error otherwise (ERROR_ACCESS_DENIED when its rights do not reach).
DWORD ProbeFolderChange(const std::wstring& folder);
