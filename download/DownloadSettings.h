#pragma once

#include "transfer/TransferRecord.h"

// Allocates AppState.Settings with its start-up values and AppState.Task
// holding 0.
void CreateDownloadState();
