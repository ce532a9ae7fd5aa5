#pragma once

#include <string>
#include <string_view>

// The UTF-8 of curl and the file names of this library, as the UTF-16 of the
// Windows API, and back.
std::wstring Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::wstring_view wide);
