#include "ui/WizardForm.h"

#include <iterator>

#include "download/ProgressDisplay.h"
#include "download/StartStep.h"
#include "platform/Runtime.h"
#include "settings/BuildSettings.h"
#include "ui/Navigation.h"

namespace {

const char* const PageCaptions[] = {"1", "2", nullptr};
// What a screen reader calls the pages: what each holds.
const char* const PageNames[] = {"欢迎使用Brelvo在线升级程序", "下载Brelvo的最新版本", nullptr};
const char* const OldFileList[] = {"Brelvo.exe", nullptr};

// Quotes the captions of the 下一步 and 退出 buttons, so a change to either caption belongs here too.
const char* const WelcomeText =
    "本程序将帮助您将Brelvo升级到最新版本。\r\n"
    "\r\n"
    "如果您想退出此升级程序，请点击退出！\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "需要升级，请点击：“下一步”...\r\n"
    "\r\n"
    "暂不升级，请点击：“退出”";

// Seven lines of 15 pixels in NoticeFont take about 105 of the 144 pixels that 透明标签2 is high,
// which leaves room for about two more.
const char* const PatienceNotice =
    "根据服务器及网络的繁忙状况，这需要十几秒到几分钟不等的时间，请耐心等候...\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "下载/更新过程中，请您千万不要关闭本程序。\r\n"
    "\r\n"
    "否则Brelvo程序将被破坏，无法运行。";

constexpr FontDescription BannerFont = {.Family = "宋体", .Weight = 700, .PixelHeight = 19, .Gb2312Charset = true};
constexpr FontDescription NoticeFont = {.Family = "宋体", .Weight = 400, .PixelHeight = 15, .Gb2312Charset = true};

const ControlDescription Controls[] = {
    {.Kind = ControlKind::TabControl, .Name = "选择夹1",
     .Left = -15, .Top = 0, .Width = 527, .Height = 400,
     .Items = PageCaptions, .PageNames = PageNames, .CurrentPage = 0},

    // The welcome page.
    {.Kind = ControlKind::GroupBox, .Name = "分组框1", .Parent = "选择夹1", .Page = 0,
     .Left = 17, .Top = -3, .Width = 485, .Height = 269, .AccessibleName = "升级说明"},
    // 标签1 comes first so that it lies behind the banner.
    {.Kind = ControlKind::Label, .Name = "标签1", .Parent = "分组框1",
     .Left = 91, .Top = 16, .Width = 390, .Height = 56},
    {.Kind = ControlKind::Label, .Name = "标签2", .Parent = "分组框1",
     .Left = 86, .Top = 15, .Width = 296, .Height = 40,
     .Text = "欢迎使用Brelvo在线升级程序", .Font = BannerFont},
    {.Kind = ControlKind::TransparentLabel, .Name = "透明标签1", .Parent = "分组框1",
     .Left = 104, .Top = 104, .Width = 366, .Height = 131, .Text = WelcomeText},
    {.Kind = ControlKind::CheckListBox, .Name = "选择列表框_垃圾文件列表", .Parent = "分组框1",
     .Left = 8, .Top = 70, .Width = 86, .Height = 20, .Visible = false, .Items = OldFileList},
    {.Kind = ControlKind::CheckBox, .Name = "选择框", .Parent = "分组框1",
     .Left = 14, .Top = 227, .Width = 80, .Height = 24, .Visible = false, .Text = "Brelvo"},
    {.Kind = ControlKind::Button, .Name = "删除按钮1", .Parent = "选择夹1", .Page = 0,
     .Left = 104, .Top = 278, .Width = 90, .Height = 31, .Enabled = false, .Text = "上一步 (&B)"},
    {.Kind = ControlKind::Button, .Name = "删除按钮", .Parent = "选择夹1", .Page = 0,
     .Left = 219, .Top = 278, .Width = 90, .Height = 31, .Text = "下一步 (&N)", .Click = NextStep},
    {.Kind = ControlKind::Button, .Name = "退出按钮", .Parent = "选择夹1", .Page = 0,
     .Left = 336, .Top = 278, .Width = 90, .Height = 31, .Text = "退出", .Click = ExitStep},

    // The download page.
    {.Kind = ControlKind::GroupBox, .Name = "分组框2", .Parent = "选择夹1", .Page = 1,
     .Left = 17, .Top = -3, .Width = 485, .Height = 269, .AccessibleName = "下载与更新"},
    {.Kind = ControlKind::TransparentLabel, .Name = "透明标签2", .Parent = "分组框2",
     .Left = 62, .Top = 51, .Width = 368, .Height = 144, .Text = PatienceNotice,
     .Announced = true, .Font = NoticeFont},
    {.Kind = ControlKind::ProgressBar, .Name = "进度条", .Parent = "分组框2",
     .Left = 72, .Top = 208, .Width = 350, .Height = 27,
     .AccessibleName = "下载进度", .RangeMinimum = 0, .RangeMaximum = 100, .Position = 0},
    {.Kind = ControlKind::TransparentLabel, .Name = "透明标签", .Parent = "分组框2",
     .Left = 238, .Top = 217, .Width = 60, .Height = 11, .HasTextColour = true, .TextColour = 0xFFFF00},
    {.Kind = ControlKind::Timer, .Name = "时钟", .Parent = "分组框2", .Visible = false,
     .Interval = 1000, .Tick = ProgressTick},
    {.Kind = ControlKind::Button, .Name = "按钮1", .Parent = "选择夹1", .Page = 1,
     .Left = 216, .Top = 278, .Width = 90, .Height = 31, .Text = "开始下载", .Click = StartStep},
    {.Kind = ControlKind::Button, .Name = "按钮2", .Parent = "选择夹1", .Page = 1,
     .Left = 216, .Top = 278, .Width = 90, .Height = 31, .Text = "下载/更新中", .Click = RunStep},

    // On no page, never shown: the update address.
    {.Kind = ControlKind::EditBox, .Name = "编辑框1",
     .Left = 112, .Top = 248, .Width = 360, .Height = 20, .Visible = false, .Text = UpdateUrl},
};

}  // namespace

// External linkage comes from the extern declaration in the header; a namespace-scope const would
// otherwise be private to this file. The count is taken from the array, so a control added to
// Controls is included without a change here.
const WindowDescription WizardWindow = {
    .Title = "Brelvo在线升级程序V1.3",
    .Left = 50,
    .Top = 50,
    .Width = 494,
    .Height = 355,
    .IconName = "brelvo-upgrade",
    .Created = CreationStep,
    .Controls = Controls,
    .ControlCount = static_cast<int>(std::size(Controls)),
};

// 按钮1 and 按钮2 fill the same rectangle (216, 278, 90 by 31) and neither entry in Controls sets
// Visible, so which of them the user sees first is settled here. Their handlers differ: StartStep
// for the one, RunStep for the other.
void CreationStep() {
    WriteProperty("按钮1", Property::Visible, 1);
    WriteProperty("按钮2", Property::Visible, 0);
}
