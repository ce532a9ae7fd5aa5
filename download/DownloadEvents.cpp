#include "download/DownloadEvents.h"

#include "app/AppState.h"
#include "platform/Runtime.h"
#include "platform/Transfer.h"

namespace {
const char* const FailureNotice =
    "更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n"
    "\r\n"
    "请点击“运行”启动原有版本，稍后再试。";
}

std::int32_t DownloadEventHandler(std::int32_t code, std::int32_t, std::int32_t value, std::int32_t,
                                  std::int32_t) {
    WriteProperty("按钮1", Property::Visible, 0);
    WriteProperty("按钮2", Property::Visible, 1);
    switch (code) {
    case SizeKnown:
        AppState.TotalSize = static_cast<double>(value);
        break;
    case Finished:
        WriteProperty("按钮2", Property::Caption, "运行");
        WriteProperty("按钮1", Property::Disabled, 1);
        break;
    case Failed:
        // Nothing was installed: the user runs the Brelvo that was there before.
        WriteProperty("透明标签2", Property::Caption, FailureNotice);
        WriteProperty("按钮2", Property::Caption, "运行");
        WriteProperty("按钮1", Property::Disabled, 1);
        break;
    default:
        break;
    }
    return 0;
}
