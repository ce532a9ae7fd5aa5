/*
 * Answers whether this process may change a folder by creating a file there and closing it, which
 * deletes it again.
 */
#include "platform/windows/FolderProbe.h"

DWORD ProbeFolderChange(const std::wstring& folder) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\' && base.back() != L'/') {
        base += L'\\';
    }
    base += L"brelvo-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    // Only a name already taken leads to another try, under the next number; any other error ends
    // the loop at once and is returned.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 8 && error == ERROR_FILE_EXISTS; ++attempt) {
        // Removed when closed, also when this process is killed meanwhile.
        HANDLE file = CreateFileW((base + std::to_wstring(GetTickCount64() + attempt) + L".tmp").c_str(),
                                  GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 0;
        }
        error = GetLastError();
    }
    return error;
}
