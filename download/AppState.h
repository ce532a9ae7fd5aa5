#pragma once

#include "download/DownloadSettings.h"

// The program-wide variables; one instance, zero until the entry runs.
struct ProgramState {
    DownloadSettings* Settings;  // owned; created at start-up, freed at shutdown
    DownloadTask* Task;          // owned; the one download's slot
    double TotalSize;            // the file's size in bytes; 0.0 until SizeKnown
};

extern ProgramState AppState;
