/*
 * Turns text between UTF-16 and the byte encodings, and error codes into readable messages. Each
 * conversion calls the system twice: once for the size, once to fill a string of that size. Both
 * ways into UTF-16 share one routine and differ in its flags and in what becomes of a failure.
 */
#include "platform/windows/WindowsText.h"

#include <windows.h>

namespace {

std::optional<std::wstring> Convert(UINT codePage, DWORD flags, std::string_view bytes) {
    // The API treats a length of zero as an error, so without this an empty text would come back
    // as an invalid one.
    if (bytes.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), length, wide.data(), size);
    return wide;
}

}  // namespace

unsigned int TextCodePage() {
    static const UINT codePage = IsValidCodePage(Gb18030CodePage) ? Gb18030CodePage : GbkCodePage;
    return codePage;
}

std::optional<std::wstring> ToUtf16(unsigned int codePage, std::string_view bytes) {
    return Convert(codePage, MB_ERR_INVALID_CHARS, bytes);
}

// A conversion that fails altogether gives an empty text here, not an error.
std::wstring ToUtf16Replacing(unsigned int codePage, std::string_view bytes) {
    return Convert(codePage, 0, bytes).value_or(std::wstring());
}

std::wstring Utf8ToUtf16(std::string_view utf8) { return ToUtf16Replacing(CP_UTF8, utf8); }

std::string Utf16ToUtf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string SystemMessage(unsigned long error) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length != 0 ? std::wstring(message, length) : std::wstring();
    // The system allocated the buffer, so it is released here, after the copy; LocalFree accepts
    // the null left by a failure.
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
        text.pop_back();
    }
    return (text.empty() ? std::string("error") : Utf16ToUtf8(text)) + " (" + std::to_string(error) + ")";
}
