/*
 * Builds the wizard's window over a fresh AppState for each test, takes both down again, and gives
 * the tests helpers that find controls, click them and wait. Controls are looked up by object name
 * among the widgets of the whole application, so a window left over from an earlier test could
 * answer for the current one; the teardown therefore finishes pending deletions before it ends.
 */
#include "tests/wizard/WizardFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include "app/Entry.h"
#include "download/AppState.h"
#include "platform/Runtime.h"
#include "ui/WizardForm.h"

void WizardWindowTest::SetUp() {
    AppState = {};
    CreateDownloadState();
    LoadWindow(WizardWindow);
}

void WizardWindowTest::TearDown() {
    // A test may have closed the window itself, and then there is nothing to destroy.
    if (!QApplication::topLevelWidgets().isEmpty()) {
        DestroyWizardWindow();
    }
    // Widgets passed to deleteLater are destroyed when this event reaches them, here while the
    // record still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ShutdownRoutine();
    AppState = {};
    // Events a released task had queued must come to nothing.
    QCoreApplication::processEvents();
}

QWidget* FindControl(const char16_t* name) {
    const QString objectName = QString::fromUtf16(name);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == objectName) {
            return widget;
        }
    }
    // This marks the test as failed but does not end it, so callers must still check for null.
    ADD_FAILURE() << "no control " << objectName.toStdString();
    return nullptr;
}

void ClickButton(const char16_t* name) {
    QWidget* button = FindControl(name);
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << QString::fromUtf16(name).toStdString() << " is not on screen";
    QTest::mouseClick(button, Qt::LeftButton);
}

void DoubleClickAt(const char16_t* name) {
    QWidget* button = FindControl(name);
    ASSERT_NE(button, nullptr);
    QWidget* window = button->window();
    // The centre is translated into window coordinates: for an 80 by 24 button placed at (100, 50)
    // in the window, (39, 11) becomes (139, 61).
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

void WaitOutTheDoubleClickInterval() {
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds) {
    QDeadlineTimer deadline(timeoutMilliseconds);
    // The condition is tested before the deadline, so a timeout of 0 still tests it once and a
    // success in the last round counts.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // The limit of 50 ms per round keeps a busy queue from holding off the deadline check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

std::string ReadText(const char* control, Property property) {
    return ReadTextProperty(control, property).OrEmpty();
}
