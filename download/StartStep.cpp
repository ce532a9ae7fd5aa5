#include "download/StartStep.h"

#include "download/AppState.h"
#include "download/DownloadEvents.h"
#include "download/RecordValues.h"
#include "platform/Runtime.h"
#include "platform/Text.h"
#include "transfer/Transfer.h"

void StartStep() {
    Text preparedUrl;
    {
        const Text content = ReadTextProperty("编辑框1", Property::Content);
        preparedUrl = PrepareUrlText(content.OrEmpty());
    }
    {
        const Text baseDirectory = GetBaseDirectory();
        StoreStartValues(*AppState.Settings, preparedUrl.Get(), baseDirectory.Get(), DownloadEventHandler);
    }

    StartDownload(AppState.Task, AppState.Settings);

    // While it reads 下载/更新中 no key reaches it, so that a key pressed again
    // does not start the old Brelvo and drop the download; a click still does.
    WriteProperty("按钮2", Property::TabStop, 0);
    WriteProperty("按钮1", Property::Visible, 0);
    WriteProperty("按钮2", Property::Visible, 1);
    WriteProperty("按钮1", Property::Disabled, 1);
}
