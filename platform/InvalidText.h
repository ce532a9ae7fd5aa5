#pragma once

#include <string_view>

// What becomes of a text that is not valid in its encoding: bytes that are
// no GB18030 (or GBK, or UTF-8), UTF-16 with a lone surrogate, or a character
// that the code page of the run time's texts cannot hold. It is decided here,
// once, by what the text is for:
//
// - Shown (the run times, Qt and Win32, between their texts and the window
//   system's strings): the faulty part is replaced (in UTF-16 by U+FFFD, or
//   left out where the converter has no mark for it; in the code page by
//   '?'), and the fault is reported through the calls below. A window still shows all that
//   can be shown, and whoever looks into stderr learns why a character is
//   wrong. '?' names no file, so a folder's name that lost a character is
//   still recognised (transfer/files/StagingFile.h, HoldsLostCharacters).
// - Used (the transfer library, from the record's texts to the UTF-8 of curl
//   and the file system): the text is refused and the download fails before
//   any traffic. An address, folder, file name or login that lost a character
//   names another server or file, and must never be used.

// The run time's report of bytes that are not valid in its code page; what
// is shown has them replaced.
void ReportUndecodableText();
constexpr std::string_view UndecodableTextReport =
    "a text is not in the run time's code page; its faulty bytes are replaced";

// The run time's report of a string (UTF-8) with characters that its code
// page cannot hold, followed by these words; what is handed over has them as
// '?'.
void ReportUnencodableText(std::string_view string);
constexpr std::string_view UnencodableTextReport =
    ": characters that the run time's code page cannot hold become question marks";
