#pragma once

// platform/windows/ owns what both the Win32 run time and the transfer
// library ask of Windows beyond its windows, so that each is written once:
// the run time's code page and UTF-8 as the UTF-16 of the Windows API and
// back, the system's words for an error code, and whether this process may
// change a folder (FolderProbe.h). It knows neither of its users.

#include <optional>
#include <string>
#include <string_view>

constexpr unsigned int Gb18030CodePage = 54936;
constexpr unsigned int GbkCodePage = 936;

// The code page of the run time's texts: GB18030, which holds every
// character, or GBK, which the wizard's own texts keep to, where the system
// has no GB18030 (Wine). Decided here for every text of the program.
unsigned int TextCodePage();

// bytes of codePage (CP_UTF8 for UTF-8) as UTF-16; empty when a byte is not
// valid in it, for the callers that refuse such a text (platform/InvalidText.h).
std::optional<std::wstring> ToUtf16(unsigned int codePage, std::string_view bytes);
// The same with each faulty byte replaced, for the callers that show it.
std::wstring ToUtf16Replacing(unsigned int codePage, std::string_view bytes);

// UTF-8 as UTF-16 and back, for text already checked and for messages: what
// is not valid in its encoding becomes U+FFFD.
std::wstring Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::wstring_view wide);

// The system's words for an error code of GetLastError, in UTF-8 and with the
// code: "Access is denied (5)".
std::string SystemMessage(unsigned long error);
