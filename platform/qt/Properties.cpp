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

#include "platform/qt/Encoding.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/qt/WindowBuilder.h"

namespace {

QWidget* WidgetOf(NativeControl control) { return static_cast<QWidget*>(ObjectOf(control)); }

// Captions keep their CR LF line breaks for the caller and newlines for Qt.
QString FromCaption(const char* text) {
    return DecodeText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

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

std::int32_t WindowSystem::ReadNative(NativeControl control, Property property) {
    switch (property) {
        case Property::Visible: return WidgetOf(control)->isHidden() ? 0 : 1;
        case Property::Disabled: return WidgetOf(control)->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0;
        case Property::CurrentPage: return static_cast<QStackedWidget*>(WidgetOf(control))->currentIndex();
        case Property::Position:
        case Property::Caption:
        case Property::Content:
            break;
    }
    return 0;
}

void WindowSystem::WriteNative(NativeControl control, ControlKind, Property property, std::int32_t value) {
    switch (property) {
        case Property::Visible: WidgetOf(control)->setVisible(value != 0); break;
        case Property::Disabled: WidgetOf(control)->setEnabled(value == 0); break;
        case Property::Position: static_cast<QProgressBar*>(WidgetOf(control))->setValue(value); break;
        case Property::CurrentPage: static_cast<QStackedWidget*>(WidgetOf(control))->setCurrentIndex(value); break;
        case Property::Caption:
        case Property::Content:
            break;
    }
}

Text WindowSystem::ReadNativeText(NativeControl control, ControlKind, Property property) {
    if (property == Property::Content) {
        return EncodeText(static_cast<QLineEdit*>(WidgetOf(control))->text());
    }
    if (auto* label = qobject_cast<QLabel*>(ObjectOf(control))) {
        return ToCaption(label->text());
    }
    return ToCaption(static_cast<QAbstractButton*>(WidgetOf(control))->text());
}

void WindowSystem::WriteNativeText(NativeControl control, ControlKind, Property property, const char* text) {
    if (property == Property::Content) {
        static_cast<QLineEdit*>(WidgetOf(control))->setText(DecodeText(text));
    } else if (auto* label = qobject_cast<QLabel*>(ObjectOf(control))) {
        label->setText(FromCaption(text));
    } else {
        static_cast<QAbstractButton*>(WidgetOf(control))->setText(FromCaption(text));
    }
}

Text WindowSystem::ListItemText(NativeControl list, std::int32_t index) {
    return EncodeText(static_cast<QListWidget*>(WidgetOf(list))->item(index)->text());
}
