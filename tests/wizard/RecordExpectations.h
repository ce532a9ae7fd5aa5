#pragma once

#include <cstdint>
#include <string>

#include "download/DownloadSettings.h"

// What a test expects of every field of the record.
struct ExpectedRecord {
    std::int64_t Number0;
    std::string Url;
    std::string TargetDirectory;
    std::string UserName;
    std::string Password;
    std::int64_t Number20;
    std::int64_t Number24;
    std::int64_t Number28;
    std::int64_t Number32;
    std::int64_t Number36;
    std::int64_t Number40;
    std::int64_t Number44;
    std::int64_t Number48;
    std::int64_t Word52;
    DownloadEventRoutine EventRoutine;
    std::string Text60;
    std::int64_t Number64;
    std::string ExtensionList;
};

// The record as start-up leaves it: download/RecordValues.h's values and the
// build's password.
ExpectedRecord ExpectedStartUpRecord();

// Checks each field; Text72 and Text76 must be null and every other text a
// block of its own.
void ExpectRecord(const DownloadSettings& settings, const ExpectedRecord& expected);
