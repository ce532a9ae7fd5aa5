#include "platform/qt/WindowBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/qt/Accessibility.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/Fonts.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/runtime/Layout.h"
#include "platform/runtime/WindowCore.h"

namespace {

QPointer<QWidget> WizardWindowWidget;
// The texts of the edit boxes, set once the window is shown: laying one out
// loads its font's face, which the window's own painting needs only after
// it is mapped.
std::vector<std::pair<QPointer<QLineEdit>, QString>> EditBoxTexts;

QString Multiline(const char* text) {
    return DecodeText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QWidget* MakeLabel(const ControlDescription& control, QWidget* parent) {
    auto* label = new QLabel(Multiline(control.Text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No label fills its background: the group boxes it lies in are tinted
    // by the style, and a label's own window colour would show as a patch.
    // A transparent label also breaks its long lines.
    label->setWordWrap(control.Kind == ControlKind::TransparentLabel);
    return label;
}

QWidget* MakePages(const ControlDescription& control, QWidget* parent) {
    // A stack of pages has no headers, and only code changes its page.
    auto* pages = new QStackedWidget(parent);
    const char* const* name = control.PageNames;
    for (const char* const* caption = control.Items; caption != nullptr && *caption != nullptr; ++caption) {
        auto* page = new QWidget(pages);
        const bool named = name != nullptr && *name != nullptr;
        DescribePageForScreenReaders(page, named ? *name : *caption);
        name = named ? name + 1 : nullptr;
        pages->addWidget(page);
    }
    // A start page of -1 leaves the first one shown.
    pages->setCurrentIndex(control.CurrentPage);
    return pages;
}

QWidget* MakeProgressBar(const ControlDescription& control, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(GrooveColour));
    palette.setColor(QPalette::Highlight, QColor::fromRgb(BarColour));
    bar->setPalette(palette);
    bar->setRange(control.RangeMinimum, control.RangeMaximum);
    bar->setValue(std::clamp(control.Position, control.RangeMinimum, control.RangeMaximum));
    return bar;
}

QWidget* MakeList(const ControlDescription& control, QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (const char* const* text = control.Items; text != nullptr && *text != nullptr; ++text) {
        auto* item = new QListWidgetItem(DecodeText(*text), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

QWidget* MakeWidget(const ControlDescription& control, QWidget* parent) {
    switch (control.Kind) {
        case ControlKind::Button: {
            auto* button = new QPushButton(Multiline(control.Text), parent);
            // Enter presses the focused button, as Space does, and as on Windows.
            button->setAutoDefault(true);
            QObject::connect(button, &QPushButton::clicked, button,
                             [button] { TheWindowCore().Press(ControlOf(button)); });
            return button;
        }
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
            return MakeLabel(control, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(DecodeText(control.Text), parent);
        case ControlKind::TabControl:
            return MakePages(control, parent);
        case ControlKind::ProgressBar:
            return MakeProgressBar(control, parent);
        case ControlKind::EditBox: {
            auto* edit = new QLineEdit(parent);
            EditBoxTexts.emplace_back(edit, DecodeText(control.Text));
            return edit;
        }
        case ControlKind::CheckListBox:
            return MakeList(control, parent);
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(Multiline(control.Text), parent);
            box->setChecked(control.Checked);
            return box;
        }
        case ControlKind::Timer:
            break;
    }
    return nullptr;
}

void SetUp(QWidget* widget, const ControlDescription& control) {
    widget->setObjectName(DecodeText(control.Name));
    widget->setGeometry(control.Left, control.Top, control.Width, control.Height);
    widget->setFont(ControlFont(control.Font));
    if (control.HasTextColour) {
        const QColor colour = QColor::fromRgb(control.TextColour);
        QPalette palette = widget->palette();
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(role, colour);
        }
        widget->setPalette(palette);
    }
    DescribeForScreenReaders(widget, control);
    widget->setEnabled(control.Enabled);
    widget->setVisible(control.Visible);
}

// The product's image of that name: one drawing per size, each a file
// "<side>.rgba" of the resource folder ":/icons/<name>" that the build draws
// (side × side pixels of 8-bit red, green, blue and alpha), taken as it is:
// an image file to decode first had Qt ask every image plugin whether it
// knows the format, which took a good part of the window's start.
QIcon LoadIcon(const QString& name) {
    const QString folder = QStringLiteral(":/icons/") + name;
    QIcon icon;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.rgba")}, QDir::Files)) {
        const QByteArray pixels = QResource(file.filePath()).uncompressedData();
        bool numbered = false;
        const int side = file.completeBaseName().toInt(&numbered);
        if (!numbered || side <= 0 || side > 1024 || pixels.size() != static_cast<qsizetype>(side) * side * 4) {
            ReportFault(QStringLiteral("cannot read %1: it is no drawing of its size").arg(file.filePath()));
            continue;
        }
        // Copied: the resource's bytes need not be aligned as an image's are.
        QImage drawing(side, side, QImage::Format_RGBA8888);
        std::memcpy(drawing.bits(), pixels.constData(), static_cast<std::size_t>(pixels.size()));
        icon.addPixmap(QPixmap::fromImage(drawing));
    }
    if (icon.pixmap(32, 32).isNull()) {
        ReportFault(QStringLiteral("the window icon %1 cannot be drawn").arg(folder));
    }
    return icon;
}

QWidget* MakeWindow(const WindowDescription& description) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                            Qt::WindowCloseButtonHint);
    // Closing it from its frame destroys it, which ends the message loop.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(DecodeText(description.Title));
    DescribeWindowForScreenReaders(window);
    window->setWindowIcon(LoadIcon(DecodeText(description.IconName)));
    window->setFont(DefaultControlFont());
    window->setFixedSize(ClientWidth(description), ClientHeight(description));
    window->move(description.Left, description.Top);
    return window;
}

}  // namespace

bool WindowSystem::WindowExists() const { return !WizardWindowWidget.isNull(); }

bool WindowSystem::MakeWindow(const WindowDescription& description) {
    // The loop ends when the window is gone, not when it is merely hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallAccessibility();
    WizardWindowWidget = ::MakeWindow(description);
    QObject::connect(WizardWindowWidget, &QObject::destroyed, [] {
        TheWindowCore().Forget();
        QCoreApplication::quit();
    });
    return true;
}

NativeControl WindowSystem::MakeControl(const ControlDescription& control, NativeControl parent, int page) {
    QWidget* container = parent == nullptr ? WizardWindowWidget.data() : static_cast<QWidget*>(ObjectOf(parent));
    if (page != -1) {
        container = static_cast<QStackedWidget*>(container)->widget(page);
    }
    if (control.Kind == ControlKind::Timer) {
        auto* timer = new QTimer(container);
        timer->setObjectName(DecodeText(control.Name));
        timer->setInterval(control.Interval);
        if (control.Tick != nullptr) {
            QObject::connect(timer, &QTimer::timeout, timer, [handler = control.Tick] { handler(); });
        }
        return ControlOf(timer);
    }
    QWidget* widget = MakeWidget(control, container);
    SetUp(widget, control);
    return ControlOf(widget);
}

void WindowSystem::ShowWindow() {
    WizardWindowWidget->show();
    for (const auto& [edit, text] : std::exchange(EditBoxTexts, {})) {
        if (!edit.isNull()) {
            edit->setText(text);
        }
    }
}

void WindowSystem::StartTimer(NativeControl timer) { static_cast<QTimer*>(ObjectOf(timer))->start(); }

void WindowSystem::KeepFocusReachable(bool toFirst) { ::KeepFocusReachable(toFirst); }

void HideWizardWindow() {
    if (WizardWindowWidget.isNull()) {
        ReportFault(QStringLiteral("there is no wizard window to hide"));
        return;
    }
    WizardWindowWidget->hide();
}

void DestroyWizardWindow() {
    if (WizardWindowWidget.isNull()) {
        ReportFault(QStringLiteral("there is no wizard window to destroy"));
        return;
    }
    // Gone from the screen, and silent, at once; deleted once the handler
    // that asked for it has returned to the event loop.
    for (QTimer* timer : WizardWindowWidget->findChildren<QTimer*>()) {
        timer->stop();
    }
    WizardWindowWidget->hide();
    WizardWindowWidget->deleteLater();
}

void KeepFocusReachable(bool toFirst) {
    QWidget* window = WizardWindowWidget.data();
    if (window == nullptr) {
        return;
    }
    const auto takesFocus = [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled();
    };
    const QWidget* focus = window->focusWidget();
    if (!toFirst && focus != nullptr && takesFocus(focus)) {
        return;
    }
    // The focus chain is the order of the description. Qt hands the focus of
    // an inactive window over when it is activated.
    for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
        if (takesFocus(widget)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Where no control can take it, the window keeps it, and no key reaches
    // a control.
    window->setFocus(Qt::OtherFocusReason);
}

void DeleteWizardWindowNow() { delete WizardWindowWidget.data(); }

bool WizardWindowExists() { return !WizardWindowWidget.isNull(); }
