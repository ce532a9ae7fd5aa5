// The Win32 message loop and the keyboard, on the wizard's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "tests/windows/LoadedWindow.h"

namespace {

class MessageLoop : public LoadedWindow {};

// The run time never leaves the focus on a hidden control; a key that
// reaches one all the same must not stop the loop, as it stopped
// IsDialogMessageW's search for an access key.
TEST_F(MessageLoop, AKeyForAHiddenControlLeavesItRunning) {
    HWND next = Find("删除按钮");
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    DeliverMessages();
    SetFocus(next);
    ASSERT_EQ(GetFocus(), next) << "the focus cannot be put on the hidden button";
    PostMessageW(next, WM_CHAR, L'x', 1);
    PostToUserInterfaceThread([] { DestroyWizardWindow(); });

    // A loop that spins never returns: the test ends then, and says why.
    std::atomic<bool> returned = false;
    std::thread watchdog([&returned] {
        for (int tick = 0; tick < 1000 && !returned; ++tick) {
            Sleep(10);
        }
        if (!returned) {
            std::fputs("the message loop spins on a key for a hidden control\n", stderr);
            std::_Exit(EXIT_FAILURE);
        }
    });
    RunMessageLoop();
    returned = true;
    watchdog.join();
    EXPECT_EQ(WizardWindowHandle(), nullptr);
}

}  // namespace
