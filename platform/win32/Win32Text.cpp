#include "platform/win32/Win32Text.h"

#include <windows.h>

#include <cstring>

#include "platform/Fault.h"

namespace {

constexpr UINT Gb18030 = 54936;
constexpr UINT Gbk = 936;

// GB18030, which holds every character; GBK, which the wizard's own texts
// keep to, where the system has no GB18030 (Wine).
UINT CodePage() {
    static const UINT codePage = IsValidCodePage(Gb18030) ? Gb18030 : Gbk;
    return codePage;
}

}  // namespace

std::wstring DecodeText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    const int length = static_cast<int>(std::strlen(text));
    DWORD flags = MB_ERR_INVALID_CHARS;
    int size = MultiByteToWideChar(CodePage(), flags, text, length, nullptr, 0);
    if (size == 0) {
        ReportFault("a text is not in the run time's code page; its faulty bytes are replaced");
        flags = 0;
        size = MultiByteToWideChar(CodePage(), flags, text, length, nullptr, 0);
    }
    std::wstring string(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CodePage(), flags, text, length, string.data(), size);
    return string;
}

Text EncodeText(std::wstring_view string) {
    if (string.empty()) {
        return Text::Copy("");
    }
    const int length = static_cast<int>(string.size());
    // Never a look-alike in place of a character GBK lacks ("a" for "ầ"),
    // which would name another folder: a question mark, which names none.
    // GB18030 takes no such flags; it loses nothing but broken UTF-16.
    const bool gbk = CodePage() == Gbk;
    BOOL lossy = FALSE;
    DWORD flags = gbk ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    int size = WideCharToMultiByte(CodePage(), flags, string.data(), length, nullptr, 0, nullptr, gbk ? &lossy : nullptr);
    if (size == 0) {
        lossy = TRUE;
        flags = 0;
        size = WideCharToMultiByte(CodePage(), flags, string.data(), length, nullptr, 0, nullptr, nullptr);
    }
    char* block = AllocateText(static_cast<std::size_t>(size));
    WideCharToMultiByte(CodePage(), flags, string.data(), length, block, size, nullptr, nullptr);
    if (lossy) {
        ReportFault(Utf8(string).append(": characters that the run time's code page cannot hold become question marks"));
    }
    return Text::Adopt(block);
}

std::string Utf8(std::wstring_view string) {
    if (string.empty()) {
        return {};
    }
    const int length = static_cast<int>(string.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, string.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, string.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string Utf8(const char* text) { return Utf8(DecodeText(text)); }

std::string SystemMessage(unsigned long error) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(message, length) : std::wstring();
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return (text.empty() ? std::string("error") : Utf8(text)) + " (" + std::to_string(error) + ")";
}
