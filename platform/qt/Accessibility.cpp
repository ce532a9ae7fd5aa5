#include "platform/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QList>
#include <QVariant>

#include "platform/qt/Encoding.h"

namespace {

// The dynamic property that marks a container of the wizard window with the
// role a screen reader gets for it.
constexpr char ContainerRoleProperty[] = "brelvoAccessibleRole";

bool ShownToScreenReaders(const QWidget* widget) {
    if (widget->isWindow() || widget->isHidden()) {
        return false;
    }
    const auto* label = qobject_cast<const QLabel*>(widget);
    return label == nullptr || !label->text().isEmpty() || !label->accessibleName().isEmpty();
}

// A container that lists only the controls it shows, in the order of the
// description (the order they were made in).
class ShownControlsContainer final : public QAccessibleWidget {
public:
    ShownControlsContainer(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return static_cast<int>(ShownChildren().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = ShownChildren();
        if (index < 0 || index >= children.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(ShownChildren().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> ShownChildren() const {
        QList<QWidget*> shown;
        for (QObject* child : widget()->children()) {
            auto* childWidget = qobject_cast<QWidget*>(child);
            if (childWidget != nullptr && ShownToScreenReaders(childWidget)) {
                shown.append(childWidget);
            }
        }
        return shown;
    }
};

QAccessibleInterface* MakeContainerInterface(const QString&, QObject* object) {
    if (!object->isWidgetType()) {
        return nullptr;
    }
    const QVariant role = object->property(ContainerRoleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new ShownControlsContainer(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

void MarkContainer(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(ContainerRoleProperty, static_cast<int>(role));
}

}  // namespace

void InstallAccessibility() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(MakeContainerInterface);
        return true;
    }();
}

void DescribeWindowForScreenReaders(QWidget* window) {
    // Named by its title, which Qt's interface of a window reads.
    MarkContainer(window, QAccessible::Dialog);
}

void DescribePageForScreenReaders(QWidget* page, const char* name) {
    MarkContainer(page, QAccessible::PropertyPage);
    if (name != nullptr) {
        page->setAccessibleName(DecodeText(name));
    }
}

void DescribeForScreenReaders(QWidget* widget, const ControlDescription& control) {
    switch (control.Kind) {
        case ControlKind::TabControl:
            MarkContainer(widget, QAccessible::LayeredPane);
            break;
        case ControlKind::GroupBox:
            MarkContainer(widget, QAccessible::Grouping);
            break;
        default:
            break;
    }
    if (control.AccessibleName != nullptr) {
        widget->setAccessibleName(DecodeText(control.AccessibleName));
    }
}

void TellShownOrGone(QWidget* widget) {
    // AT-SPI hears of a child added or removed; Qt's event of a changed
    // order of children does not reach it in a form it reads.
    QAccessibleEvent event(widget, ShownToScreenReaders(widget) ? QAccessible::ObjectCreated
                                                                 : QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&event);
}
