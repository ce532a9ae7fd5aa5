/*
 * Describes one fixed window as constant tables, the window entry pointing at its controls and the
 * tab control at its page names.
 */
#include "tests/runtime/PageSwitchWindow.h"

#include <iterator>

namespace {

// The null ends the list, so the valid pages are 0 and 1.
const char* const TwoPages[] = {"1", "2", nullptr};
// "pages" comes before the buttons that name it as parent. "outside" starts at 210, below the tab
// control's bottom edge at 200.
const ControlDescription PageSwitchControls[] = {
    {.Kind = ControlKind::TabControl, .Name = "pages", .Left = 0, .Top = 0, .Width = 300, .Height = 200,
     .Items = TwoPages, .CurrentPage = 0},
    {.Kind = ControlKind::Button, .Name = "first", .Parent = "pages", .Page = 0,
     .Left = 10, .Top = 10, .Width = 90, .Height = 30, .Text = "first"},
    {.Kind = ControlKind::Button, .Name = "second", .Parent = "pages", .Page = 1,
     .Left = 10, .Top = 10, .Width = 90, .Height = 30, .Text = "second"},
    {.Kind = ControlKind::Button, .Name = "outside", .Left = 10, .Top = 210, .Width = 90, .Height = 30,
     .Text = "outside"},
};

}  // namespace

const WindowDescription PageSwitchWindow = {
    .Title = "page switch",
    .Left = 0,
    .Top = 0,
    .Width = 320,
    .Height = 260,
    .IconName = "brelvo-upgrade",
    .Created = nullptr,
    .Controls = PageSwitchControls,
    .ControlCount = static_cast<int>(std::size(PageSwitchControls)),
};
