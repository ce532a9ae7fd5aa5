#include <cstdlib>

#include "app/Entry.h"
#include "download/AppState.h"
#include "download/RecordValues.h"
#include "transfer/Transfer.h"

void ShutdownRoutine() {
    DownloadSettings* settings = AppState.Settings;
    FreeRecordTexts(*settings);
    std::free(settings);
    // The transfer keeps nothing of the record, so it may still be running here.
    ReleaseDownloadTask(AppState.Task);
    std::free(AppState.Task);
}
