#pragma once

#include <optional>
#include <string>
#include <string_view>

// The record's texts are GB18030 (on Windows GBK, as the run time there
// hands them over); curl and the file system take UTF-8. A text that is not
// valid in its encoding is refused, never mended (platform/InvalidText.h).

// The text in UTF-8; empty when it is not valid GB18030. A null text is "".
std::optional<std::string> Gb18030ToUtf8(const char* text);
// The text in GB18030; empty when it is not valid UTF-8.
std::optional<std::string> Utf8ToGb18030(std::string_view text);
// Whether bytes are valid UTF-8.
bool IsUtf8(std::string_view bytes);
