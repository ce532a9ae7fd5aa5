#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/Win32Text.h"

// The wizard's window loaded from its description for each test, and
// destroyed through the run time afterwards.
class LoadedWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window of the control of that form name, or null.
    static HWND Find(const char* name);
};

// Runs what the message queue holds, without waiting.
void DeliverMessages();

// The window's text.
std::wstring WindowText(HWND window);
// UTF-8 of a UTF-16 string, or of a GBK text (narrow literals here are GBK,
// as the wizard's are), for messages.
using ::Utf8;
