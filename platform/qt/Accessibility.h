#pragma once

#include <QWidget>

#include "platform/WindowDescription.h"

// What a screen reader learns of the wizard window over Qt's accessibility
// bridge (AT-SPI on Linux): the window is a dialog named by its title, the
// pages, group boxes and bar carry the names the description gives them, and
// a container tells of the controls it shows only: a hidden control, or a
// label without text, is not there for a screen reader. A label tells of its
// new text itself, as a change of its name.

// Before the first widget of the window is made.
void InstallAccessibility();

// The name and role a screen reader gets for the window, a page or a control.
void DescribeWindowForScreenReaders(QWidget* window);
void DescribePageForScreenReaders(QWidget* page, const char* name);
void DescribeForScreenReaders(QWidget* widget, const ControlDescription& control);

// After the widget was shown or hidden, or a label got or lost its text: a
// screen reader that keeps its own copy of the window's tree learns that it
// came or went.
void TellShownOrGone(QWidget* widget);
