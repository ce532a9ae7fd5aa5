#pragma once

#include <cstdint>

#include "transfer/TransferRecord.h"

// The values the wizard stores in its download record, for the wizard itself
// and for every program that hands the transfer library the wizard's record.

// The record's values at start-up, field by field in record order, but for
// the password, which is the build's (settings/BuildSettings.h).
struct StartUpRecord {
    std::int32_t Number0;
    const char* Url;
    const char* TargetDirectory;
    const char* UserName;
    std::int32_t Number20;
    std::int32_t Number24;
    std::int32_t Number28;
    std::int32_t Number32;
    std::int32_t Number36;
    std::int32_t Number40;
    std::int32_t Number44;
    std::int32_t Number48;
    const char* Text60;
    std::int32_t Number64;
    const char* ExtensionList;
};
inline constexpr StartUpRecord StartUpValues = {
    .Number0 = 1,
    .Url = "",
    .TargetDirectory = "",
    .UserName = "anonymous",
    .Number20 = 1,
    .Number24 = 0,
    .Number28 = 20000,
    .Number32 = 20000,
    .Number36 = 20000,
    .Number40 = 1000,
    .Number44 = 20480,
    .Number48 = 1024,
    .Text60 = "",
    .Number64 = 1,
    .ExtensionList = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm",
};

// Stores the start-up values, copies of StartUpValues' texts and the build's
// password, in a zero-filled record; Word52, EventRoutine, Text72 and Text76
// keep the zero fill.
void StoreStartUpValues(DownloadSettings& settings);

// Stores what the Start button stores: a copy of url (null stays null), the
// folder followed by "\" (a null folder gives "\" alone) and the routine that
// receives the events. The texts they replace are freed.
void StoreStartValues(DownloadSettings& settings, const char* url, const char* folder,
                      DownloadEventRoutine routine);

// Frees the record's eight texts in record order; null fields are skipped.
void FreeRecordTexts(DownloadSettings& settings);
