#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyleHints>
#include <QThread>

#include "platform/qt/Accessibility.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/qt/WindowBuilder.h"

namespace {

// A timer is a QObject but no widget, so its handle must not come here.
QWidget* WidgetOf(NativeControl control) { return static_cast<QWidget*>(ObjectOf(control)); }

// Captions keep their CR LF line breaks for the caller and newlines for Qt.
QString FromCaption(const char* text) {
    return DecodeText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// FromCaption has reduced each CR LF to a newline, so "a\nb" goes back out as "a\r\nb" without a
// doubled CR.
Text ToCaption(QString caption) { return EncodeText(caption.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))); }

}  // namespace

bool WindowSystem::Started() const { return QCoreApplication::instance() != nullptr; }

bool WindowSystem::OnInterfaceThread() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

std::string WindowSystem::MessageText(const char* text) const { return DecodeText(text).toUtf8().toStdString(); }

std::chrono::milliseconds WindowSystem::DoubleClickInterval() const {
    return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// isHidden tells the control's own setting: one on a page that is not showing still counts as
// shown, where isVisible would say no.
bool WindowSystem::IsShown(NativeControl control) { return !WidgetOf(control)->isHidden(); }

// This attribute marks a widget disabled by its own setting; one that is merely inside a disabled
// parent does not have it.
bool WindowSystem::IsDisabled(NativeControl control) { return WidgetOf(control)->testAttribute(Qt::WA_ForceDisabled); }

void WindowSystem::Show(NativeControl control, bool shown) {
    QWidget* widget = WidgetOf(control);
    if (widget->isHidden() == shown) {
        widget->setVisible(shown);
        TellShownOrGone(widget);
    }
}

void WindowSystem::Disable(NativeControl control, bool disabled) { WidgetOf(control)->setEnabled(!disabled); }

bool WindowSystem::IsTabStop(NativeControl button) { return WidgetOf(button)->focusPolicy() != Qt::NoFocus; }

// A click on a button without focus does not give it the focus either.
void WindowSystem::SetTabStop(NativeControl button, bool tabStop) {
    WidgetOf(button)->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

void WindowSystem::ShowPosition(NativeControl bar, std::int32_t position) {
    // QProgressBar ignores a value outside its range, so the position must be clamped before it
    // gets here.
    static_cast<QProgressBar*>(WidgetOf(bar))->setValue(position);
}

int WindowSystem::CurrentPage(NativeControl tabControl) {
    return static_cast<QStackedWidget*>(WidgetOf(tabControl))->currentIndex();
}

void WindowSystem::ShowPage(NativeControl tabControl, int page) {
    auto* pages = static_cast<QStackedWidget*>(WidgetOf(tabControl));
    QWidget* shown = pages->currentWidget();
    if (pages->currentIndex() != page) {
        pages->setCurrentIndex(page);
        TellShownOrGone(shown);
        TellShownOrGone(pages->currentWidget());
    }
}

Text WindowSystem::ReadNativeText(NativeControl control, ControlKind, Property property) {
    if (property == Property::Content) {
        return EncodeText(static_cast<QLineEdit*>(WidgetOf(control))->text());
    }
    // A label is no QAbstractButton, so it has to be told apart before the unchecked cast below.
    if (auto* label = qobject_cast<QLabel*>(ObjectOf(control))) {
        return ToCaption(label->text());
    }
    return ToCaption(static_cast<QAbstractButton*>(WidgetOf(control))->text());
}

void WindowSystem::WriteNativeText(NativeControl control, ControlKind, Property property, const char* text) {
    if (property == Property::Content) {
        static_cast<QLineEdit*>(WidgetOf(control))->setText(DecodeText(text));
    } else if (auto* label = qobject_cast<QLabel*>(ObjectOf(control))) {
        const bool hadText = !label->text().isEmpty();
        label->setText(FromCaption(text));
        if (hadText == label->text().isEmpty()) {
            TellShownOrGone(label);
        }
    } else {
        static_cast<QAbstractButton*>(WidgetOf(control))->setText(FromCaption(text));
    }
}

Text WindowSystem::ListItemText(NativeControl list, std::int32_t index) {
    // item() returns null for an index outside the list, so the index must be a valid row.
    return EncodeText(static_cast<QListWidget*>(WidgetOf(list))->item(index)->text());
}
