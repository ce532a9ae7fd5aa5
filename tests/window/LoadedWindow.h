#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/Text.h"

// The wizard's window loaded from its description for each test, and
// destroyed through the run time afterwards.
class LoadedWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The control of that form name, found among the window's widgets.
    template <typename Widget = QWidget>
    Widget* Find(const char16_t* name) const {
        auto* widget = Window->findChild<Widget*>(QString::fromUtf16(name));
        EXPECT_NE(widget, nullptr) << QString::fromUtf16(name).toStdString();
        return widget;
    }

    QPointer<QWidget> Window;
};

// The top-level widget titled as the wizard window, or null.
QWidget* FindWizardWindow();

// A GB18030 text of the run time as a string; the null text reads as "".
QString Decoded(const Text& text);
QString Decoded(const char* text);
