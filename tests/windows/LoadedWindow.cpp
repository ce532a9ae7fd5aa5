/*
 * Loads the wizard's window anew for each test and takes it down again through its closing
 * messages, so that nothing of one test waits in the queue of the next. Find looks a control up by
 * form name, and a miss fails the test and gives null.
 */
#include "tests/windows/LoadedWindow.h"

#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "ui/WizardForm.h"


void LoadedWindow::SetUp() {
    LoadWindow(WizardWindow);
    ASSERT_NE(WizardWindowHandle(), nullptr);
    DeliverMessages();
}

void LoadedWindow::TearDown() {
    // A test may have destroyed the window itself, and run the loop to its end.
    if (WizardWindowHandle() == nullptr) {
        return;
    }
    DestroyWizardWindow();
    // Until the window's last message, the quit message, has come.
    MSG message;
    // GetMessageW gives 0 for the quit message, which is thereby taken off the queue and cannot
    // end a later test's loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    EXPECT_EQ(WizardWindowHandle(), nullptr);
}

HWND LoadedWindow::Find(const char* name) {
    for (const auto& control : ControlsInOrder()) {
        if (control->Name == name) {
            return control->Window;
        }
    }
    ADD_FAILURE() << "no control " << Utf8(name);
    return nullptr;
}

void DeliverMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring WindowText(HWND window) {
    // One place more for the terminator GetWindowTextW writes: "37%" needs 4, and the resize to
    // the returned count leaves 3.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

