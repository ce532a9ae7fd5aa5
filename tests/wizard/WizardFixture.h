#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Runtime.h"

class QWidget;

// The wizard's window built from its description on the offscreen platform,
// with a fresh record and task slot; given back again after each test.
class WizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The control of that form name, as Qt built it; fails the test when missing.
QWidget* FindControl(const char16_t* name);
// A real mouse click at the centre of the named button.
void ClickButton(const char16_t* name);
// A real double click at the centre of the named button, delivered to the
// window, so that each click lands on whichever button is there by then.
void DoubleClickAt(const char16_t* name);
// Delivers events for as long as a button that was just shown ignores clicks.
void WaitOutTheDoubleClickInterval();
// Delivers events until condition holds or timeoutMilliseconds pass.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000);
// A text property as GB18030 bytes, the null text read as "".
std::string ReadText(const char* control, Property property);
