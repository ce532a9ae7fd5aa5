#include "platform/win32/Win32Text.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/InvalidText.h"

std::wstring DecodeText(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    const std::string_view bytes(text, std::strlen(text));
    if (std::optional<std::wstring> string = ToUtf16(TextCodePage(), bytes)) {
        return *std::move(string);
    }
    ReportUndecodableText();
    return ToUtf16Replacing(TextCodePage(), bytes);
}

Text EncodeText(std::wstring_view string) {
    if (string.empty()) {
        return Text::Copy("");
    }
    const int length = static_cast<int>(string.size());
    // Never a look-alike in place of a character GBK lacks ("a" for "ầ"),
    // which would name another folder: a question mark, which names none.
    // GB18030 takes no such flags; it loses nothing but broken UTF-16.
    const UINT codePage = TextCodePage();
    const bool gbk = codePage == GbkCodePage;
    BOOL lossy = FALSE;
    DWORD flags = gbk ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
    int size = WideCharToMultiByte(codePage, flags, string.data(), length, nullptr, 0, nullptr, gbk ? &lossy : nullptr);
    if (size == 0) {
        lossy = TRUE;
        flags = 0;
        size = WideCharToMultiByte(codePage, flags, string.data(), length, nullptr, 0, nullptr, nullptr);
    }
    char* block = AllocateText(static_cast<std::size_t>(size));
    WideCharToMultiByte(codePage, flags, string.data(), length, block, size, nullptr, nullptr);
    if (lossy) {
        ReportUnencodableText(Utf8(string));
    }
    return Text::Adopt(block);
}

std::string Utf8(std::wstring_view string) { return Utf16ToUtf8(string); }

std::string Utf8(const char* text) { return Utf8(DecodeText(text)); }
