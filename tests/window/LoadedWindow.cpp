/*
 * Loads the wizard window before a test and takes it down through the message loop afterwards,
 * with helpers that find it by title and decode GB18030 text.
 */
#include "tests/window/LoadedWindow.h"

#include <QApplication>
#include <QStringDecoder>
#include <cstring>

#include "platform/Runtime.h"
#include "ui/WizardForm.h"

void LoadedWindow::SetUp() {
    LoadWindow(WizardWindow);
    Window = FindWizardWindow();
    ASSERT_FALSE(Window.isNull());
}

void LoadedWindow::TearDown() {
    DestroyWizardWindow();
    // The window is checked only after the loop has returned; the QPointer turns null once the
    // widget is deleted.
    RunMessageLoop();
    EXPECT_TRUE(Window.isNull()) << "the message loop returned while the window still exists";
}

QWidget* FindWizardWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral(u"Brelvo在线升级程序V1.3")) {
            return widget;
        }
    }
    return nullptr;
}

QString Decoded(const char* text) {
    if (text == nullptr) {
        return {};
    }
    QStringDecoder decoder("GB18030");
    return decoder.decode(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
}

QString Decoded(const Text& text) { return Decoded(text.Get()); }
