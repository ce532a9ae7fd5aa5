#pragma once

#include <string>

// A folder's name in the form whose file names may pass MAX_PATH: with
// "\\?\" ("\\?\UNC\" for a share) where a name of the wizard's own files in
// it (at most 64 characters) could reach MAX_PATH, and as it is otherwise.
// Windows takes such a name as it is, so it must be absolute, with
// backslashes only: a folder that is not is left as it is.
std::wstring LongPathFolder(const std::wstring& folder);

// The path with every '/' a '\\': the same name for Windows, and the only
// separator of the long form, in which the folders may be named.
std::wstring WithBackslashes(std::wstring path);
