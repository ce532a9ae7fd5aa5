#include <windows.h>

#include "transfer/TextCodec.h"

// The run time of Windows hands over GB18030 (code page 54936), or GBK
// (936), a part of it, where the system has no GB18030 (Wine).

namespace {

UINT CodePage() {
    static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
    return codePage;
}

// Converts all of input, or nothing.
std::optional<std::wstring> ToWide(UINT codePage, std::string_view input) {
    if (input.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(input.size());
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, input.data(), length, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, input.data(), length, wide.data(), size);
    return wide;
}

}  // namespace

std::optional<std::string> Gb18030ToUtf8(const char* text) {
    const std::optional<std::wstring> wide = ToWide(CodePage(), text != nullptr ? text : "");
    if (!wide) {
        return std::nullopt;
    }
    if (wide->empty()) {
        return std::string();
    }
    const int length = static_cast<int>(wide->size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide->data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide->data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

bool IsUtf8(std::string_view bytes) { return ToWide(CP_UTF8, bytes).has_value(); }
