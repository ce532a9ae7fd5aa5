#include <cstdlib>
#include <initializer_list>

#include "app/AppState.h"
#include "app/Entry.h"
#include "platform/Text.h"
#include "platform/Transfer.h"

void ShutdownRoutine() {
    DownloadSettings* settings = AppState.Settings;
    for (char* text : {settings->Url, settings->TargetDirectory, settings->UserName, settings->Password,
                       settings->Text60, settings->ExtensionList, settings->Text72, settings->Text76}) {
        FreeText(text);
    }
    std::free(settings);
    // The transfer keeps nothing of the record, so it may still be running here.
    ReleaseDownloadTask(AppState.Task);
    std::free(AppState.Task);
}
