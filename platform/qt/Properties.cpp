#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyleHints>
#include <QThread>
#include <algorithm>

#include "platform/qt/ControlRegistry.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/WindowBuilder.h"
#include "platform/Runtime.h"

namespace {

QString PropertyName(Property property) {
    switch (property) {
        case Property::Visible: return QStringLiteral("visible");
        case Property::Disabled: return QStringLiteral("disabled");
        case Property::Caption: return QStringLiteral("caption");
        case Property::Content: return QStringLiteral("content");
        case Property::Position: return QStringLiteral("position");
        case Property::CurrentPage: return QStringLiteral("current page");
    }
    return QStringLiteral("unknown property");
}

bool IsTextProperty(Property property) {
    return property == Property::Caption || property == Property::Content;
}

bool HasProperty(ControlKind kind, Property property) {
    switch (property) {
        case Property::Visible:
        case Property::Disabled:
            return kind != ControlKind::Timer;
        case Property::Caption:
            return kind == ControlKind::Button || kind == ControlKind::Label ||
                   kind == ControlKind::TransparentLabel || kind == ControlKind::CheckBox;
        case Property::Content: return kind == ControlKind::EditBox;
        case Property::Position: return kind == ControlKind::ProgressBar;
        case Property::CurrentPage: return kind == ControlKind::TabControl;
    }
    return false;
}

// The control of that name, or null after reporting why there is none.
std::optional<Control> Find(const QString& name) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        ReportFault(QStringLiteral("control %1 is touched outside the user-interface thread").arg(name));
        return std::nullopt;
    }
    std::optional<Control> control = LookUpControl(name);
    if (!control) {
        ReportFault(QStringLiteral("the wizard window has no control %1").arg(name));
    }
    return control;
}

// The control behind a property access, or null after reporting why there is
// none: the name, the thread, the kind of control or the kind of value is wrong.
std::optional<Control> Target(const char* name, Property property, bool text) {
    const QString controlName = DecodeText(name);
    const std::optional<Control> control = Find(controlName);
    if (!control) {
        return std::nullopt;
    }
    if (!HasProperty(control->Kind, property)) {
        ReportFault(QStringLiteral("control %1 has no %2 property").arg(controlName, PropertyName(property)));
        return std::nullopt;
    }
    if (IsTextProperty(property) != text) {
        ReportFault(QStringLiteral("the %1 property of %2 is %3, not %4")
                        .arg(PropertyName(property), controlName,
                             text ? QStringLiteral("an integer") : QStringLiteral("a text"),
                             text ? QStringLiteral("a text") : QStringLiteral("an integer")));
        return std::nullopt;
    }
    return control;
}

// Captions keep their CR LF line breaks for the caller and newlines for Qt.
QString FromCaption(const char* text) {
    return DecodeText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

Text ToCaption(QString caption) { return EncodeText(caption.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))); }

}  // namespace

std::int32_t ReadProperty(const char* control, Property property) {
    const std::optional<Control> target = Target(control, property, false);
    if (!target) {
        return 0;
    }
    switch (property) {
        case Property::Visible:
            return static_cast<QWidget*>(target->Object)->isHidden() ? 0 : 1;
        case Property::Disabled:
            return static_cast<QWidget*>(target->Object)->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0;
        case Property::Position:
            return target->Object->property(WrittenPosition).toInt();
        case Property::CurrentPage:
            return static_cast<QStackedWidget*>(target->Object)->currentIndex();
        case Property::Caption:
        case Property::Content:
            break;
    }
    return 0;
}

Text ReadTextProperty(const char* control, Property property) {
    const std::optional<Control> target = Target(control, property, true);
    if (!target) {
        return {};
    }
    if (property == Property::Content) {
        return EncodeText(static_cast<QLineEdit*>(target->Object)->text());
    }
    if (auto* label = qobject_cast<QLabel*>(target->Object)) {
        return ToCaption(label->text());
    }
    return ToCaption(static_cast<QAbstractButton*>(target->Object)->text());
}

void WriteProperty(const char* control, Property property, std::int32_t value) {
    const std::optional<Control> target = Target(control, property, false);
    if (!target) {
        return;
    }
    switch (property) {
        case Property::Visible: {
            auto* widget = static_cast<QWidget*>(target->Object);
            if (value != 0 && widget->isHidden() && target->Kind == ControlKind::Button) {
                // The second click of a double click on the button this one
                // replaces would otherwise land here.
                const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
                widget->setProperty(ClicksIgnoredUntil, QDeadlineTimer(interval).deadline());
            }
            widget->setVisible(value != 0);
            KeepFocusReachable(false);
            break;
        }
        case Property::Disabled:
            static_cast<QWidget*>(target->Object)->setEnabled(value == 0);
            KeepFocusReachable(false);
            break;
        case Property::Position: {
            auto* bar = static_cast<QProgressBar*>(target->Object);
            bar->setProperty(WrittenPosition, value);
            bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
            break;
        }
        case Property::CurrentPage: {
            auto* pages = static_cast<QStackedWidget*>(target->Object);
            if (value < 0 || value >= pages->count()) {
                ReportFault(QStringLiteral("control %1 has no page %2").arg(DecodeText(control)).arg(value));
                break;
            }
            pages->setCurrentIndex(value);
            KeepFocusReachable(true);
            break;
        }
        case Property::Caption:
        case Property::Content:
            break;
    }
}

void WriteProperty(const char* control, Property property, const char* text) {
    const std::optional<Control> target = Target(control, property, true);
    if (!target) {
        return;
    }
    if (property == Property::Content) {
        static_cast<QLineEdit*>(target->Object)->setText(DecodeText(text));
    } else if (auto* label = qobject_cast<QLabel*>(target->Object)) {
        label->setText(FromCaption(text));
    } else {
        static_cast<QAbstractButton*>(target->Object)->setText(FromCaption(text));
    }
}

Text GetListItemText(const char* control, std::int32_t index) {
    const QString controlName = DecodeText(control);
    const std::optional<Control> list = Find(controlName);
    if (!list) {
        return {};
    }
    if (list->Kind != ControlKind::CheckListBox) {
        ReportFault(QStringLiteral("control %1 is not a list").arg(controlName));
        return {};
    }
    const QListWidgetItem* item = static_cast<QListWidget*>(list->Object)->item(index);
    if (item == nullptr) {
        ReportFault(QStringLiteral("list %1 has no item %2").arg(controlName).arg(index));
        return {};
    }
    return EncodeText(item->text());
}
