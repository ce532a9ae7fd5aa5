#include "download/DownloadSettings.h"

#include <cstdlib>

#include "BuildSettings.h"
#include "app/AppState.h"
#include "platform/Text.h"

namespace {
const char* const ExtensionList = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";
}

void CreateDownloadState() {
    // Zero fill: Word52, EventRoutine, Text72 and Text76 keep it.
    AppState.Settings = static_cast<DownloadSettings*>(std::calloc(1, sizeof(DownloadSettings)));
    DownloadSettings& settings = *AppState.Settings;
    settings.Number0 = 1;
    settings.Url = CopyText("");
    settings.TargetDirectory = CopyText("");
    settings.UserName = CopyText("anonymous");
    settings.Password = CopyText(BRELVO_ANONYMOUS_PASSWORD);
    settings.Number20 = 1;
    settings.Number24 = 0;
    settings.Number28 = 20000;
    settings.Number32 = 20000;
    settings.Number36 = 20000;
    settings.Number40 = 1000;
    settings.Number44 = 20480;
    settings.Number48 = 1024;
    settings.Text60 = CopyText("");
    settings.Number64 = 1;
    settings.ExtensionList = CopyText(ExtensionList);

    AppState.Task = static_cast<DownloadTask*>(std::malloc(sizeof(DownloadTask)));
    *AppState.Task = 0;
}
