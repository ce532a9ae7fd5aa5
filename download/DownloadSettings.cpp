/*
 * Allocates the record and the task slot that StartStep later uses and ShutdownRoutine frees.
 */
#include "download/DownloadSettings.h"

#include <cstdlib>

#include "download/AppState.h"
#include "download/RecordValues.h"

void CreateDownloadState() {
    // The zero fill matters: FreeRecordTexts later reads Text72 and Text76, which
    // StoreStartUpValues leaves untouched.
    AppState.Settings = static_cast<DownloadSettings*>(std::calloc(1, sizeof(DownloadSettings)));
    StoreStartUpValues(*AppState.Settings);

    AppState.Task = static_cast<DownloadTask*>(std::malloc(sizeof(DownloadTask)));
    *AppState.Task = 0;
}
