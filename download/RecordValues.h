#pragma once

#include "transfer/TransferRecord.h"

// The values the wizard stores in its download record, for the wizard itself
// and for every program that hands the transfer library the wizard's record.

// Stores the start-up values in a zero-filled record; Word52, EventRoutine,
// Text72 and Text76 keep the zero fill.
void StoreStartUpValues(DownloadSettings& settings);

// Stores what the Start button stores: a copy of url (null stays null), the
// folder followed by "\" (a null folder gives "\" alone) and the routine that
// receives the events. The texts they replace are freed.
void StoreStartValues(DownloadSettings& settings, const char* url, const char* folder,
                      DownloadEventRoutine routine);

// Frees the record's eight texts in record order; null fields are skipped.
void FreeRecordTexts(DownloadSettings& settings);
