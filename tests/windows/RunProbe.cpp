// Started by the tests of RunProgram: writes its own file name, its command
// line and its working folder, one a line, into the file its first argument
// names.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t working[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, working);
    const std::wstring lines = std::wstring(self) + L"\n" + GetCommandLineW() + L"\n" + working + L"\n";
    std::string utf8(lines.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()),
                                                             utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                                             nullptr)));
    std::FILE* marker = _wfopen(argv[1], L"wb");
    if (marker == nullptr) {
        return 1;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), marker);
    std::fclose(marker);
    return 0;
}
