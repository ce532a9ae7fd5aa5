// A Brelvo for the Windows tests that notes the folder it was started in,
// as UTF-8, in the file "brelvo-ran" beside itself, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring marker(self);
    marker.resize(marker.find_last_of(L'\\') + 1);
    marker += L"brelvo-ran";
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    std::string utf8(static_cast<std::size_t>(length) * 3 + 1, '\0');
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), utf8.data(),
                                                             static_cast<int>(utf8.size()), nullptr, nullptr)));
    std::FILE* file = _wfopen(marker.c_str(), L"wb");
    if (file == nullptr) {
        return 1;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
    return 0;
}
