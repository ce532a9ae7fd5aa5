#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/windows/WindowsText.h"

// Where the run time meets the Windows API: its texts, in the code page of
// platform/windows/WindowsText.h, become UTF-16 strings and back. What is not
// valid on the way is replaced after a report (platform/InvalidText.h).

// A null text decodes as the empty string.
std::wstring DecodeText(const char* text);
// Characters that the code page has no code for become '?'.
Text EncodeText(std::wstring_view string);

// UTF-8, for messages to stderr.
std::string Utf8(std::wstring_view string);
std::string Utf8(const char* text);
