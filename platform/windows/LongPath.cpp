#include "platform/windows/LongPath.h"

#include <windows.h>

#include <algorithm>

namespace {

// The longest name the wizard gives a file of its own: the staging file, the
// receipt and the folder probe keep within it.
constexpr std::size_t LongestOwnName = 64;

bool IsDriveAbsolute(const std::wstring& folder) {
    return folder.size() >= 3 && ((folder[0] >= L'A' && folder[0] <= L'Z') || (folder[0] >= L'a' && folder[0] <= L'z')) &&
           folder[1] == L':' && folder[2] == L'\\';
}

bool IsShare(const std::wstring& folder) {
    return folder.size() > 2 && folder[0] == L'\\' && folder[1] == L'\\' && folder[2] != L'?' && folder[2] != L'.';
}

// No "." or ".." part, no forward slash: what Windows would change in the
// name, and "\\?\" keeps.
bool IsPlain(const std::wstring& folder) {
    if (folder.find(L'/') != std::wstring::npos) {
        return false;
    }
    for (const wchar_t* part : {L"\\.\\", L"\\..\\"}) {
        if (folder.find(part) != std::wstring::npos) {
            return false;
        }
    }
    const std::wstring ending = folder.size() >= 3 ? folder.substr(folder.size() - 3) : folder;
    return ending != L"\\.." && (ending.size() < 2 || ending.substr(ending.size() - 2) != L"\\.");
}

}  // namespace

std::wstring WithBackslashes(std::wstring path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::wstring LongPathFolder(const std::wstring& folder) {
    if (folder.size() + 1 + LongestOwnName < MAX_PATH || !IsPlain(folder)) {
        return folder;
    }
    if (IsDriveAbsolute(folder)) {
        return L"\\\\?\\" + folder;
    }
    if (IsShare(folder)) {
        return L"\\\\?\\UNC\\" + folder.substr(2);
    }
    return folder;
}
