/*
 * Answers F9 through an event filter on the application object, which sees an event before its
 * target does. AnswerPingKey needs the QApplication to exist, since the filter is installed on it.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/qt/Encoding.h"
#include "tests/keyboard/KeyProbe.h"

namespace {

class PingFilter final : public QObject {
public:
    // With qApp as parent, the filter is deleted along with the application.
    explicit PingFilter(void (*answer)()) : QObject(qApp), Answer(answer) {}

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9) {
            Answer();
            // True ends the delivery, so the focused widget gets no F9 press.
            return true;
        }
        return QObject::eventFilter(target, event);
    }

private:
    void (*const Answer)();
};

}  // namespace

void AnswerPingKey(void (*answer)()) { qApp->installEventFilter(new PingFilter(answer)); }

std::string FocusedControlName() {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return "";
    }
    if (focus->isWindow()) {
        return "*";
    }
    return EncodeText(focus->objectName()).OrEmpty();
}
