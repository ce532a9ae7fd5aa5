#pragma once

#include <optional>
#include <string>
#include <string_view>

// The record's texts are GB18030, as the run time hands them over (on a
// Windows without it, as under Wine, GBK: platform/windows/WindowsText.h);
// curl and the file system take UTF-8. A text that is not valid in its
// encoding is refused, never mended (platform/InvalidText.h).

// The text in UTF-8; empty when it is not valid GB18030. A null text is "".
std::optional<std::string> Gb18030ToUtf8(const char* text);
#ifndef _WIN32
// The text in GB18030; empty when it is not valid UTF-8. For the maker's
// tool, which fills a record from its command line; the wizard never needs it.
std::optional<std::string> Utf8ToGb18030(std::string_view text);
#endif
// Whether bytes are valid UTF-8.
bool IsUtf8(std::string_view bytes);
