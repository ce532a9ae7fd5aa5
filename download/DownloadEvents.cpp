#include "download/DownloadEvents.h"

#include <string>

#include "download/AppState.h"
#include "platform/Runtime.h"
#include "transfer/Transfer.h"

namespace {

const char* const FailureHeadline = "更新失败：未能下载或验证新版本，Brelvo未被改动。\r\n";
const char* const FailureAdvice =
    "\r\n"
    "\r\n"
    "请点击“运行”启动原有版本，稍后再试。";

// In the user's words, and true for every cause the value stands for.
const char* FailureReason(std::int32_t failure) {
    switch (failure) {
    case FailureRefused:
        return "原因：这次升级不被本程序允许";
    case FailureNetwork:
        return "原因：无法连接到升级服务器，或连接中断";
    case FailureServerStatus:
        return "原因：升级服务器未能提供新版本";
    case FailureIncomplete:
        return "原因：下载的文件不完整或大小不符";
    case FailureVerification:
        return "原因：新版本的签名缺失或无效";
    case FailureDisk:
        return "原因：无法写入Brelvo的文件夹，或Brelvo正在运行";
    case FailureDeadline:
        return "原因：下载用时过长，已停止";
    case FailureOlderRelease:
        return "原因：服务器提供的版本比已安装的版本旧";
    case FailureReceipt:
        return "原因：无法读取Brelvo文件夹中的Brelvo.exe.minisig";
    case FailureNotElevated:
        return "原因：没有获得修改Brelvo文件夹的权限";
    case FailureFolderName:
        return "原因：Brelvo所在文件夹的名称含有无法使用的字符";
    case FailureRunning:
        return "原因：Brelvo正在运行，请先关闭Brelvo，再重新启动升级程序";
    default:
        return "原因：下载时出现了意外的问题";
    }
}

}  // namespace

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
        // 运行 takes the focus.
        WriteProperty("按钮2", Property::TabStop, 1);
        break;
    case Failed: {
        // Nothing was received that counts: the bar is empty and stays so on
        // later ticks, which show nothing without a size.
        AppState.TotalSize = 0.0;
        WriteProperty("透明标签", Property::Caption, "");
        WriteProperty("进度条", Property::Position, 0);
        // Nothing was installed: the user runs the Brelvo that was there before.
        const std::string notice = std::string(FailureHeadline) + FailureReason(value) + FailureAdvice;
        WriteProperty("透明标签2", Property::Caption, notice.c_str());
        WriteProperty("按钮2", Property::Caption, "运行");
        WriteProperty("按钮1", Property::Disabled, 1);
        // 运行 takes the focus.
        WriteProperty("按钮2", Property::TabStop, 1);
        break;
    }
    default:
        break;
    }
    return 0;
}
