#pragma once

#include <cstdint>

// The record that the network transfer library reads: its order, kinds and
// values are the library's interface.

// Receives each event of the download: the event code first, its value third;
// the other three integers carry nothing. Returns 0.
using DownloadEventRoutine = std::int32_t (*)(std::int32_t code, std::int32_t, std::int32_t value,
                                              std::int32_t, std::int32_t);

// The parameter record of one download, read field by field by the transfer
// library. On this 64-bit platform the texts and the routine are full-width
// pointers. Every text field owns a block of its own (platform/Text.h), or is
// null.
struct DownloadSettings {
    std::int32_t Number0;
    char* Url;
    char* TargetDirectory;
    char* UserName;
    char* Password;
    std::int32_t Number20;
    std::int32_t Number24;
    std::int32_t Number28;
    std::int32_t Number32;
    std::int32_t Number36;
    std::int32_t Number40;
    std::int32_t Number44;
    std::int32_t Number48;
    std::uint32_t Word52;
    DownloadEventRoutine EventRoutine;
    char* Text60;
    std::int32_t Number64;
    char* ExtensionList;
    char* Text72;
    char* Text76;
};

// The task slot of one download; the transfer library keeps in it whatever
// identifies the task, and 0 means no task was ever started.
using DownloadTask = std::int32_t;
