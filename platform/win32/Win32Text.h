#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"

// Where the run time meets the Windows API: its texts become UTF-16 strings
// and back. They are GB18030 (code page 54936), or GBK (936) on a system
// without it, as under Wine.

// A null text decodes as the empty string.
std::wstring DecodeText(const char* text);
// Characters that the code page has no code for become '?', after a report.
Text EncodeText(std::wstring_view string);

// UTF-8, for messages to stderr.
std::string Utf8(std::wstring_view string);
std::string Utf8(const char* text);

// The system's words for an error code of GetLastError, in UTF-8.
std::string SystemMessage(unsigned long error);
