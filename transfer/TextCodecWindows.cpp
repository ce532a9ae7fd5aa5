#include <windows.h>

#include "platform/windows/WindowsText.h"
#include "transfer/TextCodec.h"

// The run time of Windows hands over its texts in its code page
// (platform/windows/WindowsText.h).

std::optional<std::string> Gb18030ToUtf8(const char* text) {
    const std::optional<std::wstring> wide = ToUtf16(TextCodePage(), text != nullptr ? text : "");
    if (!wide) {
        return std::nullopt;
    }
    return Utf16ToUtf8(*wide);
}

bool IsUtf8(std::string_view bytes) { return ToUtf16(CP_UTF8, bytes).has_value(); }
