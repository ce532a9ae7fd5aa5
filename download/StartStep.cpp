#include "download/StartStep.h"

#include "app/AppState.h"
#include "download/DownloadEvents.h"
#include "platform/Runtime.h"
#include "platform/Text.h"
#include "platform/Transfer.h"

void StartStep() {
    Text preparedUrl;
    {
        const Text content = ReadTextProperty("编辑框1", Property::Content);
        preparedUrl = PrepareUrlText(content.OrEmpty());
    }

    DownloadSettings& settings = *AppState.Settings;
    settings.Number0 = 4096;
    ReplaceFieldText(settings.Url, Text::Copy(preparedUrl.Get()));
    settings.Number40 = 1000;
    settings.Number20 = 9;
    {
        const Text baseDirectory = GetBaseDirectory();
        ReplaceFieldText(settings.TargetDirectory, Text::Concatenate(baseDirectory.Get(), "\\"));
    }
    settings.Number28 = 5000;
    settings.Number32 = 5001;
    settings.Number36 = 10000;
    settings.Number44 = 1024;
    settings.EventRoutine = DownloadEventHandler;

    StartDownload(AppState.Task, AppState.Settings);

    WriteProperty("按钮1", Property::Visible, 0);
    WriteProperty("按钮2", Property::Visible, 1);
    WriteProperty("按钮1", Property::Disabled, 1);
}
