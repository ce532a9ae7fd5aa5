// The wizard window as Qt built it: the widgets themselves, not the
// description they were made from.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

#include "platform/Runtime.h"
#include "settings/BuildSettings.h"
#include "tests/window/LoadedWindow.h"

namespace {

// Label and TransparentLabel are both a QLabel in Qt, so the class alone can't tell them apart;
// ExpectKind does it by word wrap, which is off for the first and on for the second.
enum class WidgetKind { Button, Label, TransparentLabel, GroupBox, Pages, ProgressBar, EditBox, CheckList, CheckBox };

// One row of the table below. Place and InClientArea state the same position twice, so a wrong
// offset anywhere in the parent chain shows up. 标签2 lies at (86, 15) in a group box that starts at
// (2, -3) in the client area, which gives (88, 12).
struct ExpectedControl {
    const char16_t* Name;
    WidgetKind Kind;
    const char16_t* Parent;  // null: the page, or the client area when on no page
    int Page;                // page of 选择夹1 the control lies on; -1: none
    QRect Place;             // relative to the parent
    QPoint InClientArea;
    // The control's own flag, not whether it can be seen: a control on page 1 is Shown even while
    // page 0 is in front.
    bool Shown;  // after the creation step
    bool Enabled;
};

// The pages start at x = -15, so whatever lies directly on a page has an InClientArea 15 less than
// its Place: 分组框1 at 17 comes out at 2. 按钮1 and 按钮2 share one place, and only the first is shown.
const ExpectedControl ExpectedControls[] = {
    {u"选择夹1", WidgetKind::Pages, nullptr, -1, {-15, 0, 527, 400}, {-15, 0}, true, true},
    {u"分组框1", WidgetKind::GroupBox, nullptr, 0, {17, -3, 485, 269}, {2, -3}, true, true},
    {u"标签2", WidgetKind::Label, u"分组框1", 0, {86, 15, 296, 40}, {88, 12}, true, true},
    {u"标签1", WidgetKind::Label, u"分组框1", 0, {91, 16, 390, 56}, {93, 13}, true, true},
    {u"透明标签1", WidgetKind::TransparentLabel, u"分组框1", 0, {104, 104, 366, 131}, {106, 101}, true, true},
    {u"选择列表框_垃圾文件列表", WidgetKind::CheckList, u"分组框1", 0, {8, 70, 86, 20}, {10, 67}, false, true},
    {u"选择框", WidgetKind::CheckBox, u"分组框1", 0, {14, 227, 80, 24}, {16, 224}, false, true},
    {u"删除按钮1", WidgetKind::Button, nullptr, 0, {104, 278, 90, 31}, {89, 278}, true, false},
    {u"删除按钮", WidgetKind::Button, nullptr, 0, {219, 278, 90, 31}, {204, 278}, true, true},
    {u"退出按钮", WidgetKind::Button, nullptr, 0, {336, 278, 90, 31}, {321, 278}, true, true},
    {u"分组框2", WidgetKind::GroupBox, nullptr, 1, {17, -3, 485, 269}, {2, -3}, true, true},
    {u"透明标签2", WidgetKind::TransparentLabel, u"分组框2", 1, {62, 51, 368, 144}, {64, 48}, true, true},
    {u"进度条", WidgetKind::ProgressBar, u"分组框2", 1, {72, 208, 350, 27}, {74, 205}, true, true},
    {u"透明标签", WidgetKind::TransparentLabel, u"分组框2", 1, {238, 217, 60, 11}, {240, 214}, true, true},
    {u"按钮1", WidgetKind::Button, nullptr, 1, {216, 278, 90, 31}, {201, 278}, true, true},
    {u"按钮2", WidgetKind::Button, nullptr, 1, {216, 278, 90, 31}, {201, 278}, false, true},
    {u"编辑框1", WidgetKind::EditBox, nullptr, -1, {112, 248, 360, 20}, {112, 248}, false, true},
};

// qobject_cast gives null for a widget of another class, which is what each case tests. The ASSERT
// in the label cases guards the calls on label that follow; it leaves this function only, and the
// caller goes on with its other checks.
void ExpectKind(QWidget* widget, WidgetKind kind) {
    const QLabel* label = qobject_cast<QLabel*>(widget);
    switch (kind) {
        case WidgetKind::Button: EXPECT_NE(qobject_cast<QPushButton*>(widget), nullptr); break;
        case WidgetKind::Label:
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->wordWrap()) << "a label is one line";
            break;
        case WidgetKind::TransparentLabel:
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->autoFillBackground()) << "a transparent label shows what lies beneath";
            EXPECT_TRUE(label->wordWrap());
            break;
        case WidgetKind::GroupBox: EXPECT_NE(qobject_cast<QGroupBox*>(widget), nullptr); break;
        case WidgetKind::Pages: EXPECT_NE(qobject_cast<QStackedWidget*>(widget), nullptr); break;
        case WidgetKind::ProgressBar: EXPECT_NE(qobject_cast<QProgressBar*>(widget), nullptr); break;
        case WidgetKind::EditBox: EXPECT_NE(qobject_cast<QLineEdit*>(widget), nullptr); break;
        case WidgetKind::CheckList: EXPECT_NE(qobject_cast<QListWidget*>(widget), nullptr); break;
        case WidgetKind::CheckBox: EXPECT_NE(qobject_cast<QCheckBox*>(widget), nullptr); break;
    }
}

class WindowAsBuilt : public LoadedWindow {};

TEST_F(WindowAsBuilt, EveryControlHasItsKindParentPlaceAndState) {
    auto* pages = Find<QStackedWidget>(u"选择夹1");
    ASSERT_NE(pages, nullptr);
    // Both pages must exist before the loop asks for widget(0) and widget(1).
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->currentIndex(), 0);

    for (const ExpectedControl& expected : ExpectedControls) {
        SCOPED_TRACE(QString::fromUtf16(expected.Name).toStdString());
        QWidget* widget = Find(expected.Name);
        ASSERT_NE(widget, nullptr);
        ExpectKind(widget, expected.Kind);

        QWidget* parent = widget->parentWidget();
        // A named parent takes precedence over the page. For a control in a group box, Page then
        // matters only for the visibility checks.
        if (expected.Parent != nullptr) {
            EXPECT_EQ(parent->objectName(), QString::fromUtf16(expected.Parent));
        } else if (expected.Page >= 0) {
            EXPECT_EQ(parent, pages->widget(expected.Page));
        } else {
            EXPECT_EQ(parent, Window.data());
        }
        EXPECT_EQ(widget->geometry(), expected.Place);
        EXPECT_EQ(widget->mapTo(Window, QPoint(0, 0)), expected.InClientArea);

        // isHidden() reports the widget's own state, while isVisible() also needs every ancestor
        // to be visible. 按钮1 on page 1 is therefore neither hidden nor visible here, and both
        // checks are needed.
        EXPECT_EQ(widget->isHidden(), !expected.Shown);
        EXPECT_EQ(widget->isVisible(), expected.Shown && expected.Page != 1) << "on the welcome page";
        EXPECT_EQ(widget->isEnabled(), expected.Enabled);
        // Of the visible controls only the buttons take the keyboard focus.
        if (expected.Kind == WidgetKind::Button) {
            EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
        } else if (expected.Shown) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
    }

    // With the second page in front, the expectation turns round: controls of page 0 disappear,
    // and those of page 1 or of no page (-1) are visible if Shown.
    pages->setCurrentIndex(1);
    for (const ExpectedControl& expected : ExpectedControls) {
        EXPECT_EQ(Find(expected.Name)->isVisible(), expected.Shown && expected.Page != 0)
            << "on the download page: " << QString::fromUtf16(expected.Name).toStdString();
    }
}

// The captions are read through the run time, not from the widgets, so this covers the way back as
// well. Decoded turns the run time's bytes into a QString that can be compared with the UTF-16
// literals.
TEST_F(WindowAsBuilt, TextsReadBackAsDesigned) {
    const struct {
        const char* Control;
        Property Kind;
        const char16_t* Expected;
    } texts[] = {
        {"标签2", Property::Caption, u"欢迎使用Brelvo在线升级程序"},
        {"标签1", Property::Caption, u""},
        {"透明标签1", Property::Caption,
         u"本程序将帮助您将Brelvo升级到最新版本。\r\n\r\n如果您想退出此升级程序，请点击退出！\r\n\r\n\r\n\r\n\r\n"
         u"需要升级，请点击：“下一步”...\r\n\r\n暂不升级，请点击：“退出”"},
        {"选择框", Property::Caption, u"Brelvo"},
        {"删除按钮1", Property::Caption, u"上一步 (&B)"},
        {"删除按钮", Property::Caption, u"下一步 (&N)"},
        {"退出按钮", Property::Caption, u"退出"},
        {"透明标签2", Property::Caption,
         u"根据服务器及网络的繁忙状况，这需要十几秒到几分钟不等的时间，请耐心等候...\r\n\r\n\r\n\r\n"
         u"下载/更新过程中，请您千万不要关闭本程序。\r\n\r\n否则Brelvo程序将被破坏，无法运行。"},
        {"透明标签", Property::Caption, u""},
        {"按钮1", Property::Caption, u"开始下载"},
        {"按钮2", Property::Caption, u"下载/更新中"},
    };
    for (const auto& text : texts) {
        EXPECT_EQ(Decoded(ReadTextProperty(text.Control, text.Kind)), QString::fromUtf16(text.Expected))
            << Decoded(text.Control).toStdString();
    }
    // Qt shows the CR LF breaks as line breaks, empty lines kept.
    EXPECT_EQ(Find<QLabel>(u"透明标签2")->text().count(QLatin1Char('\n')), 6);
    // The caption read back above has CR LF while the label holds LF alone, so the breaks are
    // converted in both directions. The six breaks are the four after the first sentence and the
    // two after the second.
    EXPECT_FALSE(Find<QLabel>(u"透明标签2")->text().contains(QLatin1Char('\r')));

    EXPECT_STREQ(ReadTextProperty("编辑框1", Property::Content).Get(), UpdateUrl);
    EXPECT_STREQ(GetListItemText("选择列表框_垃圾文件列表", 0).Get(), "Brelvo.exe");
    EXPECT_EQ(Find<QListWidget>(u"选择列表框_垃圾文件列表")->count(), 1);
}

TEST_F(WindowAsBuilt, ButtonsBarPagesAndTimerHaveTheirSettings) {
    // Qt takes a button's shortcut from the ampersand in its text, so (&B) gives Alt+B. A caption
    // set without the ampersand would lose the key.
    EXPECT_EQ(Find<QPushButton>(u"删除按钮1")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_B));
    EXPECT_EQ(Find<QPushButton>(u"删除按钮")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));

    auto* bar = Find<QProgressBar>(u"进度条");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    // The same position and page as read from the widgets, now through the run time, so that both
    // views agree.
    EXPECT_EQ(ReadProperty("进度条", Property::Position), 0);
    EXPECT_EQ(ReadProperty("选择夹1", Property::CurrentPage), 0);

    // The percentage label is yellow and lies above the bar.
    auto* percentage = Find<QLabel>(u"透明标签");
    EXPECT_EQ(percentage->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    // Qt paints siblings in the order of the children list, the last on top. If the label were no
    // sibling of the bar, indexOf would give -1 and the comparison would fail too.
    const QObjectList& siblings = bar->parentWidget()->children();
    EXPECT_GT(siblings.indexOf(percentage), siblings.indexOf(bar));

    // A QTimer is no widget and so has no row in the table; it is searched for by object name
    // among all descendants of the window.
    auto* timer = Window->findChild<QTimer*>(QStringLiteral(u"时钟"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->parent()->objectName(), QStringLiteral(u"分组框2"));
    // In milliseconds: the timer fires once a second, and it is already running when the window
    // has been loaded.
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(timer->isSingleShot());
}

TEST_F(WindowAsBuilt, FontsOfTheBannerAndTheNotice) {
    const QFont banner = Find(u"标签2")->font();
    // pixelSize() is -1 for a font set in points, so this also holds the font to a size in pixels,
    // which doesn't change with the screen's resolution.
    EXPECT_EQ(banner.pixelSize(), 19);
    EXPECT_EQ(banner.weight(), QFont::Bold);
    const QFont notice = Find(u"透明标签2")->font();
    EXPECT_EQ(notice.pixelSize(), 15);
    EXPECT_EQ(notice.weight(), QFont::Normal);
    // Every other text is in the window's default control font.
    for (const char16_t* name : {u"标签1", u"透明标签1", u"透明标签", u"删除按钮", u"按钮1", u"按钮2"}) {
        EXPECT_EQ(Find(name)->font(), Window->font()) << QString::fromUtf16(name).toStdString();
    }
}

TEST_F(WindowAsBuilt, WindowHasItsTitleFixedSizePlaceAndIcon) {
    // Equal minimum and maximum sizes are what keep the user from resizing the window. size()
    // leaves out the frame, while pos() is the frame's corner.
    EXPECT_EQ(Window->size(), QSize(488, 326));
    EXPECT_EQ(Window->minimumSize(), QSize(488, 326));
    EXPECT_EQ(Window->maximumSize(), QSize(488, 326));
    EXPECT_EQ(Window->pos(), QPoint(50, 50));
    EXPECT_FALSE(Window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Window->windowFlags() & Qt::WindowCloseButtonHint);

    // Drawn for each size the window system is handed, none scaled from another.
    QList<QSize> sizes = Window->windowIcon().availableSizes();
    // Sorted so that the comparison doesn't depend on the order in which the icon lists its sizes.
    // The expected ones are square, so the width is enough to order them.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128)}));
    const QImage icon = Window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // The loops below read up to pixel (31, 31), so a smaller image has to stop the test here.
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(31, 0)), 0) << "the corner above the screen is transparent";
    // Blue and green of the globe anywhere; orange at the upper left; the
    // screen's grey frame at the lower right.
    int blue = 0;
    int green = 0;
    int orangeUpperLeft = 0;
    int greyLowerRight = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QColor colour = QColor::fromRgba(icon.pixel(x, y));
            // Pixels blended with the transparent surroundings at an edge have no reliable colour
            // and are left out.
            if (colour.alpha() < 250) {
                continue;
            }
            const int r = colour.red();
            const int g = colour.green();
            const int b = colour.blue();
            // Each condition adds 0 or 1, so the counters hold numbers of pixels. For example (40,
            // 90, 200) counts as blue, since 200 is above 40 + 60 and above 90, and (70, 75, 72)
            // in the lower right quarter counts as grey, its channels differing by 5 and 3.
            blue += b > r + 60 && b > g;
            green += g > r + 40 && g > b + 20;
            orangeUpperLeft += x < 16 && y < 16 && r > 200 && g > 80 && g < 200 && b < 80;
            greyLowerRight += x >= 16 && y >= 16 && std::abs(r - g) < 12 && std::abs(g - b) < 12 && r < 110;
        }
    }
    // 20 of the 1024 pixels, or of the 256 in one quarter, is a low bar: it proves that the part
    // is there without fixing its exact shape.
    EXPECT_GE(blue, 20);
    EXPECT_GE(green, 20);
    EXPECT_GE(orangeUpperLeft, 20);
    EXPECT_GE(greyLowerRight, 20);
}

}  // namespace
